#pragma once

// A benchmark main that also prints the ratio of each measured benchmark to
// its floor, so the figure the goal is about needs no arithmetic by hand.
// With --benchmark_repetitions the ratio is of the medians of the runs.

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
            if (r.goal > 0) std::printf(" (goal <= %.2f)", r.goal);
            std::printf("\n");
        }
    }

private:
    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> seconds_;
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
