// The cost of the record mapping beside the raw JSON parse it follows:
// the map download's document and one push frame with every key present.
// Goal: parse + conversion of the map takes at most 1.5 times the raw parse.
// The nesting bound's scan of the map is reported beside the parse.
#include "support/ratios.h"
#include "support/synthetic_map.h"

#include <vehicle_client/records/json_depth.h>
#include <vehicle_client/records/map.h>
#include <vehicle_client/records/push.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using nlohmann::json;

const std::string& mapText()
{
    static const std::string text = bench_support::syntheticMapJson();
    return text;
}

const std::string& pushFrameText()
{
    static const std::string text = [] {
        std::ifstream file(KIVO_PUSH_FULL_FRAME);
        return json::parse(std::string(std::istreambuf_iterator<char>(file), {})).dump();
    }();
    return text;
}

void BM_MapParse(benchmark::State& state)
{
    const std::string& text = mapText();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The nesting bound's scan that now comes before every parse of a reply.
void BM_MapDepthScan(benchmark::State& state)
{
    const std::string& text = mapText();
    for (auto _ : state) benchmark::DoNotOptimize(json_depth::tooDeep(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_MapParseAndConvert(benchmark::State& state)
{
    const std::string& text = mapText();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text).get<AgvMapDataType>());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_PushParse(benchmark::State& state)
{
    const std::string& text = pushFrameText();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
}

void BM_PushParseAndConvert(benchmark::State& state)
{
    const std::string& text = pushFrameText();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text).get<RobotPushData>());
}

// What the panel pays for its copy of the latest push record on every refresh.
void BM_PushCopy(benchmark::State& state)
{
    const RobotPushData source = json::parse(pushFrameText()).get<RobotPushData>();
    for (auto _ : state) {
        RobotPushData copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PushCopy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    using benchmark::internal::Benchmark;
    return bench_support::runWithRatios(
        argc, argv, {},
        {{"BM_MapParseAndConvert",
          BM_MapParseAndConvert,
          "BM_MapParse",
          BM_MapParse,
          1.5,
          {},
          [](Benchmark* b) { b->Unit(benchmark::kMillisecond); }},
         {"BM_MapDepthScan",
          BM_MapDepthScan,
          "BM_MapParse",
          BM_MapParse,
          0,
          {},
          [](Benchmark* b) { b->Unit(benchmark::kMillisecond); }},
         {"BM_PushParseAndConvert", BM_PushParseAndConvert, "BM_PushParse", BM_PushParse, 0, {}, [](Benchmark* b) {
              b->Unit(benchmark::kMicrosecond);
          }}});
}
