#pragma once

// A benchmark main that also prints the ratio of each measured benchmark to
// its floor, so the figure the goal is about needs no arithmetic by hand.
// With repetitions the ratio is that of the medians: one noisy run of either
// side does not move it.
//
// A case and its floor that share the machine's drift (its load changes over
// minutes) run as alternating single repetitions: case, floor, case, floor.
// `--benchmark_repetitions=N` sets how many of each.
//
// The ratio lines are printed after the runs, whatever the reporting mode:
// under --benchmark_report_aggregates_only they come from the medians.
// Each reads "ratio <measured> / <floor>: <value>", then "(medians of N
// runs)" and "(goal <= G)" when they apply; scripts/bench collects them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_support {

struct Ratio {
    std::string measured; // function names, as BM_DownloadMap
    std::string floor;
    double goal = 0; // 0: no goal, the ratio is only reported
};

// A measured benchmark and its floor, run alternately. `args` gives one pair
// per argument (none: the pair runs without one); `configure` sets units,
// timing and the like on both.
struct AlternatingPair {
    std::string measured;
    void (*measuredFn)(benchmark::State&);
    std::string floor;
    void (*floorFn)(benchmark::State&);
    double goal = 0;
    std::vector<std::int64_t> args = {};
    std::function<void(benchmark::internal::Benchmark*)> configure = {};
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(::isatty(::fileno(stdout)) ? OO_Color : OO_None)
    {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration) {
                samples_[keyOf(run)].push_back(seconds);
            } else if (run.aggregate_name == "median") {
                medians_[keyOf(run)] = {seconds, static_cast<std::size_t>(run.repetitions)};
            }
        }
    }

    // A ratio per argument that the measured benchmark ran with; a floor
    // without arguments serves every argument.
    void printRatios(const std::vector<Ratio>& ratios) const
    {
        const std::map<std::string, Figure> all = figures();
        for (const Ratio& r : ratios) {
            for (const auto& [key, measured] : all) {
                if (key != r.measured && key.rfind(r.measured + "/", 0) != 0) continue;
                const std::string args = key.substr(r.measured.size());
                auto floor = all.find(r.floor + args);
                if (floor == all.end()) floor = all.find(r.floor);
                if (floor == all.end()) continue;
                std::printf("ratio %s / %s: %.3f", key.c_str(), floor->first.c_str(),
                            measured.median / floor->second.median);
                const std::size_t runs = std::min(measured.runs, floor->second.runs);
                if (runs > 1) std::printf(" (medians of %zu runs)", runs);
                if (r.goal > 0) std::printf(" (goal <= %.2f)", r.goal);
                std::printf("\n");
            }
        }
        std::fflush(stdout);
    }

private:
    struct Figure {
        double median;
        std::size_t runs;
    };

    static std::string keyOf(const Run& run)
    {
        const std::string& args = run.run_name.args;
        return run.run_name.function_name + (args.empty() ? "" : "/" + args);
    }

    static double median(std::vector<double> samples)
    {
        std::sort(samples.begin(), samples.end());
        const std::size_t n = samples.size();
        return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    }

    // Every repetition where the runs were shown, else the library's medians.
    std::map<std::string, Figure> figures() const
    {
        std::map<std::string, Figure> out;
        for (const auto& [key, m] : medians_) out[key] = m;
        for (const auto& [key, s] : samples_) out[key] = {median(s), s.size()};
        return out;
    }

    std::map<std::string, std::vector<double>> samples_; // one entry per repetition
    std::map<std::string, Figure> medians_;
};

namespace detail {

// Takes --benchmark_repetitions=N out of the arguments: the alternating
// pairs run N times each instead.
inline int takeRepetitions(int& argc, char** argv, int fallback)
{
    const char* const flag = "--benchmark_repetitions=";
    int repetitions = fallback;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            repetitions = std::max(1, std::atoi(argv[i] + std::strlen(flag)));
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    return repetitions;
}

inline void registerAlternating(const std::vector<AlternatingPair>& pairs, int repetitions)
{
    for (const AlternatingPair& pair : pairs) {
        const std::vector<std::int64_t> args = pair.args.empty() ? std::vector<std::int64_t>{-1} : pair.args;
        for (std::int64_t arg : args) {
            for (int r = 0; r < repetitions; ++r) {
                for (const auto& [name, fn] :
                     {std::make_pair(pair.measured, pair.measuredFn), std::make_pair(pair.floor, pair.floorFn)}) {
                    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), fn);
                    if (arg >= 0) b->Arg(arg);
                    // One repetition each, shown even under aggregates-only.
                    if (pair.configure) pair.configure(b);
                }
            }
        }
    }
}

} // namespace detail

inline int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios,
                         const std::vector<AlternatingPair>& pairs = {}, int repetitions = 7)
{
    if (!pairs.empty()) repetitions = detail::takeRepetitions(argc, argv, repetitions);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    detail::registerAlternating(pairs, repetitions);
    std::vector<Ratio> all = ratios;
    for (const AlternatingPair& pair : pairs) all.push_back({pair.measured, pair.floor, pair.goal});
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(all);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_support
