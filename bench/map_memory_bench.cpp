// The host's memory over many downloads of a large map, as a vehicle that
// comes and goes makes it (each reconnect downloads the map again): the
// operator panel with a map of 1,000,000 normal points (50 MB of JSON),
// downloaded N times, each new map drawn and the old one gone. Reported:
// the resident size after the first download and after the last, and their
// ratio against the goal of 1.5.
#include "support/map_panel.h"
#include "support/panel_environment.h"
#include "support/ratios.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

using bench_support::MapPanel;
using bench_support::mapText;

constexpr int kStatusPage = 1;
constexpr int kMillionPoints = 1000000;
// Long enough for the old map's items to have gone.
constexpr std::chrono::seconds kTeardown{5};

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// What the program holds allocated: a resident size above it is memory the
// allocator keeps.
double liveMb()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// One download by the Down Map button, until the map is drawn and the old
// one has gone.
bool download(MapPanel& panel)
{
    panel.button("pbn_download_map")->click();
    panel.spinUntil([&] { return !panel.idle(); }, std::chrono::seconds(5));
    panel.spinUntil([&] { return panel.idle(); }, std::chrono::seconds(120));
    const auto settled = bench_support::Clock::now() + kTeardown;
    panel.spinUntil([&] { return bench_support::Clock::now() > settled; }, kTeardown * 2);
    return panel.idle();
}

void BM_ResidentAfterDownloads(benchmark::State& state)
{
    const std::string& text = mapText(kMillionPoints);
    for (auto _ : state) {
        MapPanel panel(text, kStatusPage); // its first download done
        if (!panel.idle()) {
            state.SkipWithError("the first map did not arrive");
            return;
        }
        const auto settled = bench_support::Clock::now() + kTeardown;
        panel.spinUntil([&] { return bench_support::Clock::now() > settled; }, kTeardown * 2);
        const double first = residentMb();
        const double liveFirst = liveMb();
        double highest = first;
        for (int n = 1; n < state.range(0); ++n) {
            if (!download(panel)) {
                state.SkipWithError("a download did not end");
                return;
            }
            highest = std::max(highest, residentMb());
        }
        const double last = residentMb();
        state.counters["live_after_first_MB"] = liveFirst;
        state.counters["live_after_last_MB"] = liveMb();
        state.counters["after_first_MB"] = first;
        state.counters["after_last_MB"] = last;
        state.counters["highest_MB"] = highest;
        state.counters["ratio"] = last / first;
        state.counters["goal"] = 1.5;
        state.SetIterationTime(last / first);
    }
}

} // namespace

BENCHMARK(BM_ResidentAfterDownloads)->UseManualTime()->Iterations(1)->Arg(10)->Arg(50);

int main(int argc, char** argv)
{
    bench_support::PanelEnvironment environment;
    QApplication app(argc, argv);
    return bench_support::runWithRatios(argc, argv, {});
}
