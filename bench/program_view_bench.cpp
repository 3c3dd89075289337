// The GUI thread's time for the program node's station list when the
// vehicle's map holds one station name of 5 MiB, against a map of short
// names: opening the node (the map look-up runs on its own thread; its
// answer fills the list on the GUI thread) and one render of the form with
// the long name selected. The list shows names cut, so both should cost
// about the same; each name shown whole took seconds.
#include "program/kivoagv_program_node_contribution.h"
#include "program/kivoagv_program_node_service.h"
#include "program/kivoagv_program_node_view.h"

#include "fake_controller.h"

#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/vehicle_api.h>
#include <velmo_test_host/host.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kShortNames = 0;
constexpr int kHugeName = 1;

void BM_StationList(benchmark::State& state)
{
    const std::string huge = "LM-" + std::string(5 * 1024 * 1024, 'h');
    const std::string point = state.range(0) == kHugeName ? huge : std::string("LM1");
    fake::FakeController vehicle;
    vehicle.setRecording(false);
    vehicle.reply(vehicle_api::status::kMap, R"({"ret_code":0,"current_map":"m","maps":["m"]})");
    vehicle.reply(vehicle_api::config::kDownloadMap, R"({"advancedPointList":[{"instanceName":")" + point +
                                                         R"("},{"instanceName":"LM2"},{"instanceName":"LM3"}]})");
    auto bridge = std::make_shared<JsonrpcServer>(0);
    bridge->getKivoagvStatus()->connect(vehicle.address());
    bridge->getKivoagvConfig()->connect(vehicle.address());

    auto host = testhost::Host::create();
    QWidget container;
    new QVBoxLayout(&container);
    KivoagvProgramNodeService service(bridge);
    auto shown = std::make_shared<testhost::ShownContribution<zuno::velmo::ProgramNodeContribution>>();
    zuno::velmo::ProgramNodeViewPtr view = service.createView(host);
    view->buildUi(zuno::velmo::widgetHandle(&container), shown);
    auto* stations = container.findChild<QComboBox*>(QStringLiteral("cmb_advanced_point"));
    container.resize(740, 600);
    container.show();

    double gui = 0; // seconds on the GUI thread: the open and the list's filling
    double render = 0;
    for (auto _ : state) {
        auto model = host->newDataModel();
        model->load({{"move_to_command", true}, {"advanced_point", point}});
        auto node = service.createNode(host, view, model, host->context(1));
        shown->show(node);
        {
            const QSignalBlocker blocker(stations);
            stations->clear();
        }
        Clock::time_point start = Clock::now();
        node->openView();
        gui += std::chrono::duration<double>(Clock::now() - start).count();
        while (stations->count() < 3) {
            // Waiting for the look-up's thread is not the GUI thread's time.
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            start = Clock::now();
            QApplication::processEvents();
            gui += std::chrono::duration<double>(Clock::now() - start).count();
        }
        start = Clock::now();
        benchmark::DoNotOptimize(container.grab());
        render += std::chrono::duration<double>(Clock::now() - start).count();
        shown->show(nullptr);
    }
    state.counters["gui_ms"] = benchmark::Counter(1000 * gui / static_cast<double>(state.iterations()));
    state.counters["render_ms"] = benchmark::Counter(1000 * render / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StationList)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(kShortNames)->Arg(kHugeName);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
