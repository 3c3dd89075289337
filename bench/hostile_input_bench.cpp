// What the largest inputs a vehicle may send cost the host: the memory of
// the operator panel with a map of 1,000,000 normal points (downloaded from
// a fake controller, kept, drawn and rasterised; goal 400 MB), and the GUI
// thread's stall at the first paint of 100,000 stations and of a scan of
// 20,000 beams (goal 50 ms each).
#include "panel/kivoagvwidget.h"

#include "fake_controller.h"
#include "support/panel_environment.h"
#include "support/synthetic_map.h"
#include "support/synthetic_scan.h"

#include <map_canvas/mapdrawerform.h>
#include <map_canvas/view.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsView>
#include <QPushButton>
#include <QStackedWidget>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kStallGoalMs = 50;
constexpr double kMemoryGoalMB = 400;

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024;
    return 0;
}

// Starts the peak resident size afresh from the current one.
void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

template <class Done>
bool spinUntil(Done done, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QApplication::processEvents();
    }
    return true;
}

// The panel's memory with a map of a million normal points: from the click
// that connects until the map is drawn, rasterised and the page painted, the
// peak over the panel before the connect, and what stays resident once the
// map is drawn. The controller's copy of the map's text is made before the
// baseline; each frame it sends is a transient copy of that text, which the
// peak includes.
void BM_MillionPointMapMemory(benchmark::State& state)
{
    bench_support::SyntheticMapSize size;
    size.normalPoints = 1000000;
    size.advancedPoints = 0;
    size.curves = 0;
    const std::string text = bench_support::syntheticMapJson(size);
    for (auto _ : state) {
        fake::FakeController controller;
        controller.setRecording(false);
        controller.reply(1000, R"({"current_map":"synthetic","ret_code":0})");
        controller.reply(1004, R"({"x":0,"y":0,"angle":0,"confidence":0.9,"ret_code":0})");
        controller.reply(1009, R"({"lasers":[],"ret_code":0})");
        controller.reply(1300, R"({"current_map":"synthetic","maps":["synthetic"],"ret_code":0})");
        controller.reply(4011, text);
        auto bridge = std::make_shared<JsonrpcServer>(0);
        auto panel = std::make_unique<KivoAgvWidget>(bridge, nullptr);
        panel->resize(907, 633);
        panel->show();
        QApplication::processEvents();
        malloc_trim(0);
        const double before = statusMB("VmRSS");
        resetPeak();

        panel->updateIPAddress(QString::fromStdString(controller.address()));
        panel->click_pbn_connect();
        auto* download = panel->findChild<QPushButton*>(QStringLiteral("pbn_download_map"));
        const bool drawn = spinUntil(
            [&] {
                auto* view = panel->findChild<MapDrawerForm*>()->findChild<QGraphicsView*>();
                return view && download->isEnabled();
            },
            std::chrono::seconds(120));
        if (!drawn) {
            state.SkipWithError("the map was not drawn");
            return;
        }
        spinUntil([] { return false; }, std::chrono::seconds(2)); // the old page goes, the new one paints
        state.counters["peak_MB"] = statusMB("VmHWM") - before;
        malloc_trim(0);
        state.counters["resident_MB"] = statusMB("VmRSS") - before;
        state.counters["goal_MB"] = kMemoryGoalMB;
        state.counters["map_text_MB"] = static_cast<double>(text.size()) / (1 << 20);
        panel.reset();
        QApplication::processEvents();
    }
}

// A canvas with a drawn map, shown as the panel shows it.
struct Canvas {
    std::shared_ptr<JsonrpcServer> bridge = std::make_shared<JsonrpcServer>(0);
    MapDrawerForm form{bridge};

    explicit Canvas(const AgvMapDataType& map)
    {
        form.resize(1000, 800);
        form.show();
        QApplication::processEvents();
        form.drawMap(map);
    }
    QGraphicsView* view() { return form.findChild<QGraphicsView*>(); }
};

// The time of one synchronous repaint of the view, in ms.
double repaintMs(QGraphicsView* view)
{
    const auto start = Clock::now();
    view->viewport()->repaint();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first paint of a map of 100,000 stations, spread over 500 m by 500 m
// and seen whole, as at the widest zoom.
void BM_StationsFirstPaint(benchmark::State& state)
{
    AgvMapDataType map;
    map.header.minPos = MapPos{0, 0};
    map.header.maxPos = MapPos{500, 500};
    const int stations = static_cast<int>(state.range(0));
    const int side = static_cast<int>(std::ceil(std::sqrt(stations)));
    for (int i = 0; i < stations; ++i) {
        AdvancedPoint point;
        point.className = "LocationMark";
        point.instanceName = "LM" + std::to_string(i + 1);
        point.pos = MapPos{500.0 * (i % side) / side, 500.0 * (i / side) / side};
        point.dir = 0.001 * i;
        map.advancedPointList.push_back(point);
    }
    for (auto _ : state) {
        // Drawn as the panel draws a downloaded map: a slice at a time.
        Canvas canvas(AgvMapDataType{});
        bool drawn = false;
        canvas.form.drawMapGradually(map, [&] { drawn = true; });
        spinUntil([&] { return drawn; }, std::chrono::seconds(120));
        canvas.view()->fitInView(canvas.view()->scene()->sceneRect(), Qt::KeepAspectRatio);
        const double ms = repaintMs(canvas.view());
        state.SetIterationTime(ms / 1000);
    }
    state.counters["goal_ms"] = kStallGoalMs;
}

// The first paint of a scan of one laser with `beams` beams over 270
// degrees, on a small map at the starting zoom: the walls of a room with
// clutter (argument 0), or every beam at a random distance, the worst case
// for the outline (argument 1).
void BM_WideScanFirstPaint(benchmark::State& state)
{
    AgvMapDataType map;
    map.header.minPos = MapPos{-20, -20};
    map.header.maxPos = MapPos{20, 20};
    RobotStatusLaser scan;
    LaserData laser;
    const int beams = static_cast<int>(state.range(0));
    std::mt19937 random(11);
    bench_support::RoomEchoes room(random);
    std::uniform_real_distribution<double> anywhere(1, 19);
    for (int i = 0; i < beams; ++i) {
        BeamData beam;
        beam.angle = (-135 + 270.0 * i / beams) * 3.141592653589793 / 180;
        beam.dist = state.range(1) == 0 ? room(beam.angle, 0) : anywhere(random);
        laser.beams.push_back(beam);
    }
    scan.lasers.push_back(laser);
    for (auto _ : state) {
        Canvas canvas(map);
        canvas.view()->viewport()->repaint();
        const auto start = Clock::now();
        canvas.form.setAGVPos(QPointF(0, 0), 0);
        canvas.form.cleanLaserData();
        canvas.form.drawLaserData(scan, 20, -135, 135);
        const auto placed = Clock::now();
        canvas.view()->viewport()->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["placing_ms"] = std::chrono::duration<double, std::milli>(placed - start).count();
    }
    state.counters["goal_ms"] = kStallGoalMs;
}

} // namespace

BENCHMARK(BM_MillionPointMapMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StationsFirstPaint)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideScanFirstPaint)
    ->Args({20000, 0})
    ->Args({1000000, 0})
    ->Args({20000, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    bench_support::PanelEnvironment environment;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
