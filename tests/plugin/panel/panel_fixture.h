#pragma once

#include "panel/kivoagvwidget.h"
#include "ui_kivoagvwidget.h"

#include <map_canvas/mapdrawerform.h>

#include <debug_capture.h>
#include <gui_wait.h>
#include <scoped_variable.h>
#include <velmo_test_host/host.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// What the tests see of the panel beyond what findChild gives: its generated
// form, whose widget pointers have no public way out; the polling thread's
// holders and request flags, for the tests of that thread alone; the grid's
// cells, seen from outside only through a measurement; the distance the
// status bar's dot is painted for.
struct KivoAgvWidgetTestAccess {
    static Ui_KivoAgvWidget& ui(KivoAgvWidget& panel) { return *panel.panelUi; }
    // The panel's children, found as anyone walking its object tree finds them.
    static QTimer* dataTimer(KivoAgvWidget& panel) { return namedTimer(panel, "dataTimer"); }
    static QTimer* mapTimer(KivoAgvWidget& panel) { return namedTimer(panel, "mapTimer"); }
    static QTimer* relocTimer(KivoAgvWidget& panel) { return namedTimer(panel, "relocTimer"); }
    static MapDrawerForm* mapCanvas(KivoAgvWidget& panel) { return panel.findChild<MapDrawerForm*>(); }
    static QTranslator* translator(KivoAgvWidget& panel)
    {
        return panel.findChild<QTranslator*>(QStringLiteral("langTranslator"), Qt::FindDirectChildrenOnly);
    }
    static void setRelocWatch(KivoAgvWidget& panel, bool on) { panel.relocWatch = on; }
    static void setLaserWanted(KivoAgvWidget& panel, bool on) { panel.laserWanted = on; }
    static RobotStatusInfo info(KivoAgvWidget& panel) { return panel.infoHolder; }
    static RobotStatusLaser laser(KivoAgvWidget& panel)
    {
        return panel.laserHolder.read(&safety_detection::PosedScan::scan);
    }
    static safety_detection::PosedScan posedScan(KivoAgvWidget& panel) { return panel.laserHolder; }
    static bool mapRefreshPending(KivoAgvWidget& panel) { return panel.mapRefreshPending; }
    static const std::vector<std::vector<int>>& grid(KivoAgvWidget& panel) { return panel.mapGrid; }
    // Staged directly: filling a 10,000-line history over the wire costs
    // seconds the log view's test does not need.
    static QStringList& historyLog(KivoAgvWidget& panel) { return panel.historyLog; }
    static const QStringList& currentLog(KivoAgvWidget& panel) { return panel.currentLog; }
    static void setMinObstacleDist(KivoAgvWidget& panel, double metres) { panel.minObstacleDist = metres; }
    // A connect or disconnect the panel started runs on its command thread.
    static bool connectionBusy(KivoAgvWidget& panel) { return panel.connectionBusy; }
    // Every command given to the command thread has had its answer.
    static bool commandsIdle(KivoAgvWidget& panel) { return panel.commandJobs->idle(); }
    static std::uint64_t stopsGiven(KivoAgvWidget& panel) { return panel.commandJobs->given(CommandJobs::Lane::Stop); }

private:
    static QTimer* namedTimer(KivoAgvWidget& panel, const char* name)
    {
        auto* timer = panel.findChild<QTimer*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        EXPECT_NE(timer, nullptr) << "the panel has no timer " << name;
        return timer;
    }
};

namespace panel_test {

using namespace std::chrono_literals;
using Access = KivoAgvWidgetTestAccess;

// Runs the GUI thread's events until `condition` holds or the limit passes.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
{
    return processEventsUntil(condition, limit);
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A panel of its own with its bridge, host keyboards and settings directory.
class PanelTest : public ::testing::Test {
protected:
    ~PanelTest() override { panel.reset(); }

    KivoAgvWidget& makePanel()
    {
        panel = std::make_unique<KivoAgvWidget>(bridge, host->getKeyboardManager());
        return *panel;
    }
    Ui_KivoAgvWidget& ui() { return Access::ui(*panel); }
    // Runs the GUI thread's events until every command has ended and its
    // result is applied.
    bool waitCommands()
    {
        if (!waitUntil([&] { return Access::commandsIdle(*panel); })) return false;
        QCoreApplication::processEvents();
        return true;
    }
    // Runs the GUI thread's events until the connect or disconnect under way has ended.
    bool waitConnectionSettled()
    {
        return waitUntil([&] { return !Access::connectionBusy(*panel); });
    }
    QString configFile() const { return configDir.filePath(QStringLiteral("second_local_config.json")); }

    QTemporaryDir configDir;
    ScopedVariable configVariable{"KIVO_AGV_CONFIG_DIR", configDir.path().toStdString()};
    std::shared_ptr<testhost::Host> host = testhost::Host::create();
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
    std::unique_ptr<KivoAgvWidget> panel;
};

} // namespace panel_test
