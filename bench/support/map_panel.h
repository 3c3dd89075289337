#pragma once

// A connected operator panel with its first map drawn, served by a fake
// controller that answers every request: the stand of the benchmarks that
// bring maps to the panel.
#include "panel/kivoagvwidget.h"

#include "fake_controller.h"
#include "synthetic_map.h"

#include <map_canvas/mapdrawerform.h>

#include <QApplication>
#include <QGraphicsView>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace bench_support {

using Clock = std::chrono::steady_clock;

// The panel's map canvas, its only one.
inline MapDrawerForm& canvas(KivoAgvWidget& panel) { return *panel.findChild<MapDrawerForm*>(); }

// A connected panel on `page`, its first map drawn, with a fake controller
// that answers every request and serves `mapText` for download.
struct MapPanel {
    fake::FakeController controller;
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
    std::unique_ptr<KivoAgvWidget> panel;

    MapPanel(const std::string& mapText, int page)
    {
        controller.setRecording(false);
        controller.reply(1000, R"({"current_map":"synthetic","ret_code":0})");
        controller.reply(1004, R"({"x":0,"y":0,"angle":0,"confidence":0.9,"ret_code":0})");
        controller.reply(1006, R"({"ret_code":0})");
        controller.reply(1009, R"({"lasers":[],"ret_code":0})");
        controller.reply(1012, R"({"emergency":false,"ret_code":0})");
        controller.reply(1020, R"({"task_status":0,"ret_code":0})");
        controller.reply(1300, R"({"current_map":"synthetic","maps":["synthetic"],"ret_code":0})");
        controller.reply(4011, mapText);

        panel = std::make_unique<KivoAgvWidget>(bridge, nullptr);
        panel->resize(907, 633);
        panel->show();
        panel->findChild<QTabWidget*>(QStringLiteral("tbw_agv"))->setCurrentIndex(page);
        panel->updateIPAddress(QString::fromStdString(controller.address()));
        panel->click_pbn_connect();
        // The first data refresh brings the first map.
        spinUntil([&] { return idle() && canvas(*panel).findChild<QGraphicsView*>(); }, std::chrono::seconds(60));
    }
    ~MapPanel()
    {
        panel.reset();
        QApplication::processEvents();
    }

    QPushButton* button(const char* name) { return panel->findChild<QPushButton*>(QString::fromLatin1(name)); }
    bool idle() { return button("pbn_download_map")->isEnabled(); }

    // Runs the GUI thread's events until `done`; the longest single pass of
    // the event loop is the longest stall.
    template <class Done>
    Clock::duration spinUntil(Done done, Clock::duration limit)
    {
        Clock::duration longest{};
        const auto deadline = Clock::now() + limit;
        while (!done() && Clock::now() < deadline) {
            const auto before = Clock::now();
            QApplication::processEvents();
            longest = std::max(longest, Clock::now() - before);
        }
        return longest;
    }
};

inline const std::string& mapText(int normalPoints)
{
    static std::map<int, std::string> texts;
    auto found = texts.find(normalPoints);
    if (found == texts.end()) {
        bench_support::SyntheticMapSize size;
        if (normalPoints != size.normalPoints) size = {normalPoints, 0, 0};
        found = texts.emplace(normalPoints, bench_support::syntheticMapJson(size)).first;
    }
    return found->second;
}

} // namespace bench_support
