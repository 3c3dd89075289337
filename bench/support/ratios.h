#pragma once

// A benchmark main that also prints the ratio of each measured benchmark to
// its floor, so the figure the goal is about needs no arithmetic by hand.
// With repetitions the ratio is that of the medians: one noisy run of either
// side does not move it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

struct Ratio {
    std::string measured; // function names, as BM_DownloadMap
    std::string floor;
    double goal = 0; // 0: no goal, the ratio is only reported
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(::fileno(stdout)) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            seconds_[run.run_name.function_name].push_back(run.GetAdjustedRealTime() /
                                                           benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
    }

    void printRatios(const std::vector<Ratio>& ratios) const
    {
        for (const Ratio& r : ratios) {
            const auto measured = seconds_.find(r.measured);
            const auto floor = seconds_.find(r.floor);
            if (measured == seconds_.end() || floor == seconds_.end()) continue;
            const double ratio = median(measured->second) / median(floor->second);
            std::printf("ratio %s / %s: %.2f", r.measured.c_str(), r.floor.c_str(), ratio);
            const std::size_t runs = std::min(measured->second.size(), floor->second.size());
            if (runs > 1) std::printf(" (medians of %zu runs)", runs);
            if (r.goal > 0) std::printf(" (goal <= %.2f)", r.goal);
            std::printf("\n");
        }
    }

private:
    static double median(std::vector<double> samples)
    {
        std::sort(samples.begin(), samples.end());
        const std::size_t n = samples.size();
        return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> seconds_; // one entry per repetition
};

inline int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(ratios);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_support
