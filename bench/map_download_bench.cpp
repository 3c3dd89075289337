// The map download of a large site: the synthetic map document (about 16 MB)
// from the fake controller through robot_config_downloadmap_req, beside the
// floor: a plain socket transfer of the same bytes and a raw json::parse.
// The two run as alternating repetitions, as the machine's load drifts.
// And the same map over a link throttled to 1 MB/s, against the time its
// size takes at that rate: a reply that keeps coming is read to its end. The
// ratio has no goal: the link's own pauses run long on a loaded machine.
#include "support/plain_echo.h"
#include "support/ratios.h"
#include "support/synthetic_map.h"

#include <vehicle_client/frame_header.h>
#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/vehicle_api.h>

#include "fake_controller.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace {

const std::string& mapText()
{
    static const std::string text = bench_support::syntheticMapJson();
    return text;
}

void BM_DownloadMap(benchmark::State& state)
{
    fake::FakeController controller({fake::kConfigPort});
    controller.reply(vehicle_api::config::kDownloadMap, mapText());
    KivoagvConfig config;
    if (config.connect(controller.address()) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        AgvMapDataType map = config.robot_config_downloadmap_req("synthetic");
        if (map.ret_code != 0) state.SkipWithError("download failed");
        benchmark::DoNotOptimize(map);
        controller.clearReceived();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mapText().size()));
}

// The same request and reply frames over loopback with plain blocking
// sockets, then one json::parse of the body: no client, no record.
void BM_PlainTransferAndParse(benchmark::State& state)
{
    using namespace bench_support;
    const std::string request = frameBytes(vehicle_api::config::kDownloadMap, R"({"map_name":"synthetic"})");
    PlainEcho echo(request.size(), frameBytes(vehicle_api::replyType(vehicle_api::config::kDownloadMap), mapText()));
    for (auto _ : state) {
        sendAll(echo.fd(), request.data(), request.size());
        FrameHeader::Bytes headerBytes;
        readExact(echo.fd(), reinterpret_cast<char*>(headerBytes.data()), headerBytes.size());
        std::string body(FrameHeader::decode(headerBytes).length, '\0');
        readExact(echo.fd(), body.data(), body.size());
        nlohmann::json document = nlohmann::json::parse(body);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mapText().size()));
}

// 64 KiB every 64 ms: 1 MB/s (1,024,000 B/s).
constexpr std::size_t kThrottleChunk = 64 * 1024;
constexpr std::chrono::milliseconds kThrottleEvery{64};
double throttledSeconds() { return static_cast<double>(mapText().size()) / (kThrottleChunk * 1000.0 / 64); }

void BM_ThrottledDownload(benchmark::State& state)
{
    const std::string frame = fake::frame(vehicle_api::replyType(vehicle_api::config::kDownloadMap), mapText()).bytes;
    std::vector<fake::Send> sends;
    for (std::size_t at = 0; at < frame.size(); at += kThrottleChunk) {
        sends.push_back(fake::raw(frame.substr(at, kThrottleChunk)));
        sends.push_back(fake::pause(kThrottleEvery));
    }
    fake::FakeController controller({fake::kConfigPort});
    controller.on(vehicle_api::config::kDownloadMap, sends);
    KivoagvConfig config;
    if (config.connect(controller.address()) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AgvMapDataType map = config.robot_config_downloadmap_req("synthetic");
        if (map.ret_code != 0) state.SkipWithError("download failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        controller.clearReceived();
    }
}

// Not a measurement: the map's size at the throttled rate.
void BM_ThrottledFloor(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(throttledSeconds());
}

} // namespace

BENCHMARK(BM_ThrottledFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThrottledDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    return bench_support::runWithRatios(
        argc, argv, {{"BM_ThrottledDownload", "BM_ThrottledFloor"}},
        {{"BM_DownloadMap",
          BM_DownloadMap,
          "BM_PlainTransferAndParse",
          BM_PlainTransferAndParse,
          1.3,
          {},
          [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); }}});
}
