// The GUI thread's longest pass while the operator presses each of the
// panel's vehicle buttons against a vehicle that keeps silent (connected,
// nothing answered) and against an address whose packets vanish (its
// connections closed, new ones never answered): connect, jog press and
// release, move to target, pause, continue, cancel, relocation and its
// confirmation, a digital output, load map, disconnect. Measured as the
// longest single pass of the event loop from each press until 300 ms after
// it; against the goal of 50 ms, a tenth of the refresh period.
#include "panel/kivoagvwidget.h"

#include "fake_controller.h"
#include "support/panel_environment.h"
#include "support/ratios.h"

#include <vehicle_client/testing/io_time_limit.h>
#include <vehicle_client/vehicle_api.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSilent = 0;
constexpr int kDropping = 1;

const char* const kMap = R"({"header":{"mapName":"hall","minPos":{"x":0,"y":0},"maxPos":{"x":10,"y":10},
  "resolution":0.1},"normalPosList":[{"x":5.05,"y":1.05}],
  "advancedPointList":[{"className":"LocationMark","instanceName":"LM1","pos":{"x":1,"y":2},"dir":1.5}]})";

// Runs the GUI thread's events for `span`; the longest single pass.
Clock::duration spinFor(Clock::duration span)
{
    Clock::duration longest{};
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
        const auto before = Clock::now();
        QApplication::processEvents();
        longest = std::max(longest, Clock::now() - before);
    }
    return longest;
}

template <class Done>
bool spinUntil(Done done, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) QApplication::processEvents();
    return done();
}

void mouse(QPushButton* button, QEvent::Type type)
{
    const QPointF at = button->rect().center();
    QMouseEvent event(type, at, button->mapToGlobal(at.toPoint()), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &event);
}

struct CommandPanel {
    fake::FakeController controller;
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
    std::unique_ptr<KivoAgvWidget> panel;

    CommandPanel()
    {
        controller.setRecording(false);
        controller.reply(vehicle_api::status::kInfo, R"({"current_map":"hall","ret_code":0})");
        controller.reply(vehicle_api::status::kLoc, R"({"x":2,"y":2,"angle":0,"ret_code":0})");
        controller.reply(vehicle_api::status::kBlock, R"({"ret_code":0})");
        controller.reply(vehicle_api::status::kEmergency, R"({"emergency":false,"ret_code":0})");
        controller.reply(vehicle_api::status::kTask, R"({"task_status":0,"ret_code":0})");
        controller.reply(vehicle_api::status::kLaser, R"({"lasers":[],"ret_code":0})");
        controller.reply(vehicle_api::status::kMap, R"({"current_map":"hall","maps":["hall"],"ret_code":0})");
        controller.reply(vehicle_api::config::kDownloadMap, kMap);

        panel = std::make_unique<KivoAgvWidget>(bridge, nullptr);
        panel->resize(907, 633);
        panel->show();
        panel->findChild<QTabWidget*>(QStringLiteral("tbw_agv"))->setCurrentIndex(2);
        panel->updateIPAddress(QString::fromStdString(controller.address()));
        panel->click_pbn_connect();
        // The first data refresh brings the map, with its point to go to.
        spinUntil([&] { return panel->findChild<QComboBox*>(QStringLiteral("cmb_relocate"))->count() > 0; },
                  std::chrono::seconds(30));
        controller.send(fake::kPushPort,
                        {fake::frame(vehicle_api::push::kFrame, R"({"DO":[{"id":0,"status":false}]})")});
        spinFor(std::chrono::milliseconds(300));
        panel->slot_refresh_agv_data();
        button("pbn_confirm_position")->setEnabled(true);
        panel->findChild<QComboBox*>(QStringLiteral("cmb_maplist"))->addItem(QStringLiteral("yard"));
    }
    ~CommandPanel()
    {
        panel.reset();
        QApplication::processEvents();
    }
    bool ready() { return panel->findChild<QComboBox*>(QStringLiteral("cmb_relocate"))->count() > 0; }
    QPushButton* button(const char* name) { return panel->findChild<QPushButton*>(QString::fromLatin1(name)); }
};

// Not a measurement: the goal, 50 ms.
void BM_StallGoal(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(0.050);
}

// Every button once per iteration; the time reported is the longest pass
// of any of them, and each button's own longest is a counter.
void BM_ButtonsAgainstAnAbsentVehicle(benchmark::State& state)
{
    // The requests give up sooner: the panel's end waits for those under way.
    vehicle_client::testing::ScopedIoTimeLimit limit{std::chrono::seconds(1)};
    std::vector<std::pair<const char*, std::function<void(CommandPanel&)>>> buttons = {
        {"move_to_target", [](CommandPanel& p) { p.button("pbn_move_to_target")->click(); }},
        {"jog_press_release",
         [](CommandPanel& p) {
             mouse(p.button("pbn_move_forward"), QEvent::MouseButtonPress);
             mouse(p.button("pbn_move_forward"), QEvent::MouseButtonRelease);
         }},
        {"pause", [](CommandPanel& p) { p.button("pbn_pause_continue_navigation")->click(); }},
        {"continue",
         [](CommandPanel& p) {
             p.button("pbn_pause_continue_navigation")->setText(QStringLiteral("continue"));
             p.button("pbn_pause_continue_navigation")->click();
         }},
        {"cancel", [](CommandPanel& p) { p.button("pbn_cancel_navigation")->click(); }},
        {"relocate", [](CommandPanel& p) { p.button("pbn_relocate")->click(); }},
        {"confirm", [](CommandPanel& p) { p.button("pbn_confirm_position")->click(); }},
        {"output", [](CommandPanel& p) { p.button("pbn_DO0")->click(); }},
        {"load_map", [](CommandPanel& p) { p.button("pbn_loadmap")->click(); }},
        {"disconnect", [](CommandPanel& p) { p.button("pbn_connect")->click(); }},
        {"connect", [](CommandPanel& p) { p.button("pbn_connect")->click(); }},
    };
    std::map<std::string, double> longestMs;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<CommandPanel>();
        if (!panel->ready()) {
            state.SkipWithError("the map did not arrive");
            return;
        }
        panel->controller.setHandler([](const fake::Received&) { return std::vector<fake::Send>{}; });
        if (state.range(0) == kDropping) panel->controller.stopAccepting(fake::FakeController::Away::Ignore);
        state.ResumeTiming();
        Clock::duration longest{};
        for (auto& [name, press] : buttons) {
            const auto before = Clock::now();
            press(*panel);
            const Clock::duration click = Clock::now() - before;
            const Clock::duration pass = std::max(click, spinFor(std::chrono::milliseconds(300)));
            longest = std::max(longest, pass);
            double& ms = longestMs[name];
            ms = std::max(ms, std::chrono::duration<double, std::milli>(pass).count());
        }
        state.SetIterationTime(std::chrono::duration<double>(longest).count());
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
    for (const auto& [name, ms] : longestMs) state.counters[name + "_ms"] = ms;
}

} // namespace

BENCHMARK(BM_StallGoal)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ButtonsAgainstAnAbsentVehicle)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(kSilent)
    ->Arg(kDropping);

int main(int argc, char** argv)
{
    bench_support::PanelEnvironment environment;
    QApplication app(argc, argv);
    return bench_support::runWithRatios(argc, argv,
                                        {
                                            {"BM_ButtonsAgainstAnAbsentVehicle", "BM_StallGoal", 1},
                                        });
}
