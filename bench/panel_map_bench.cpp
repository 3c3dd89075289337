// The GUI thread's longest stall while the operator panel brings a map from
// the vehicle: the Down Map button with the 16 MB map document served by a
// fake controller over loopback, and with a map of 1,000,000 normal points
// (50 MB), whose obstacle grid the panel rasterises. Measured as the longest
// single pass of the event loop, from the click until the new map is drawn
// (and, with the map page shown, painted) and then while the old one goes;
// against the goal of 50 ms, a tenth of the refresh period. The argument is
// the page shown: 2 the map page, whose first paint of the new map is one
// full render of it (map_canvas_bench measures those), 1 the Status page.
#include "panel/kivoagvwidget.h"

#include "fake_controller.h"
#include "support/map_panel.h"
#include "support/paint_counter.h"
#include "support/panel_environment.h"
#include "support/ratios.h"
#include "support/synthetic_map.h"

#include <map_canvas/mapdrawerform.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsView>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kIterations = 5;
constexpr int kStatusPage = 1;
constexpr int kMapPage = 2;
// Long enough for the old map's items to have gone.
constexpr std::chrono::seconds kTeardown{3};

using bench_support::canvas;
using bench_support::MapPanel;
using bench_support::mapText;

// Not a measurement: the goal, 50 ms.
void BM_StallGoal(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(0.050);
}

// One Down Map click per iteration, the map page shown; the time reported is
// the longest stall of the GUI thread from the click until the new map has
// been painted.
void downloadStall(benchmark::State& state, int normalPoints)
{
    const std::string& text = mapText(normalPoints);
    const bool mapShown = state.range(0) == kMapPage;
    MapPanel panel(text, static_cast<int>(state.range(0)));
    QGraphicsView* view = canvas(*panel.panel).findChild<QGraphicsView*>();
    if (!panel.idle() || !view) {
        state.SkipWithError("the first map did not arrive");
        return;
    }
    double longestMs = 0;
    double wholeMs = 0;
    for (auto _ : state) {
        // drawMap puts a new view in place of the old one, which goes.
        const QPointer<QGraphicsView> before = canvas(*panel.panel).findChild<QGraphicsView*>();
        bench_support::PaintCounter paints;
        const auto start = Clock::now();
        panel.button("pbn_download_map")->click();
        const Clock::duration stall = panel.spinUntil(
            [&] {
                QGraphicsView* current = before ? nullptr : canvas(*panel.panel).findChild<QGraphicsView*>();
                if (current && !current->viewport()->property("bench_watched").toBool()) {
                    current->viewport()->setProperty("bench_watched", true);
                    current->viewport()->installEventFilter(&paints);
                }
                return panel.idle() && current && (!mapShown || paints.paints > 0);
            },
            std::chrono::seconds(60));
        if (!panel.idle() || (mapShown && paints.paints == 0)) {
            state.SkipWithError("the map was not drawn");
            return;
        }
        wholeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The old map goes after the new one is shown, a slice at a time.
        const auto settled = Clock::now() + kTeardown;
        const Clock::duration after = panel.spinUntil([&] { return Clock::now() > settled; }, kTeardown * 2);
        const double ms = std::chrono::duration<double, std::milli>(std::max(stall, after)).count();
        longestMs = std::max(longestMs, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["longest_stall_ms"] = longestMs;
    state.counters["click_to_drawn_ms"] = wholeMs;
    state.counters["map_MB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_DownloadMapStall(benchmark::State& state)
{
    downloadStall(state, bench_support::SyntheticMapSize{}.normalPoints);
}
void BM_MillionPointMapStall(benchmark::State& state) { downloadStall(state, 1000000); }

} // namespace

BENCHMARK(BM_StallGoal)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DownloadMapStall)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations)
    ->Arg(kMapPage)
    ->Arg(kStatusPage);
BENCHMARK(BM_MillionPointMapStall)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations)
    ->Arg(kStatusPage)
    ->Arg(kMapPage);

int main(int argc, char** argv)
{
    bench_support::PanelEnvironment environment;
    QApplication app(argc, argv);
    return bench_support::runWithRatios(argc, argv,
                                        {
                                            {"BM_DownloadMapStall", "BM_StallGoal", 1},
                                            {"BM_MillionPointMapStall", "BM_StallGoal", 1},
                                        });
}
