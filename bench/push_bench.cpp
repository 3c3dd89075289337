// Push frames per second that the listener's reader takes from the fake
// controller on loopback, beside the raw parse and mapping of the same frame.
// The reader should keep within 1.5x of the raw rate on a thread of its own;
// the two run as alternating repetitions, as the machine's load drifts.
#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/vehicle_api.h>

#include "fake_controller.h"
#include "support/ratios.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using nlohmann::json;

namespace {

// The full frame, compact, cut around the value of "x" so that each frame
// sent can carry its own number there.
struct FrameText {
    std::string head;
    std::string tail;

    FrameText()
    {
        std::ifstream file(KIVO_PUSH_FULL_FRAME);
        json frame = json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
        frame["x"] = "@@x@@";
        const std::string text = frame.dump();
        const std::size_t at = text.find("\"@@x@@\"");
        head = text.substr(0, at);
        tail = text.substr(at + 7);
    }

    std::string with(std::uint64_t x) const { return head + std::to_string(x) + tail; }
};

const FrameText& frameText()
{
    static const FrameText text;
    return text;
}

void BM_PushParseAndMap(benchmark::State& state)
{
    const std::string text = frameText().with(1);
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text).get<RobotPushData>());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PushParseAndMap)->Unit(benchmark::kMicrosecond);

// The same mapping on a thread of its own, as the reader runs it: the part
// of the reader's figure that is not I/O or locking. On the machines tried it
// ran measurably slower than on the main thread.
void BM_PushParseAndMapOnAThread(benchmark::State& state)
{
    constexpr int kBatch = 2000;
    const std::string text = frameText().with(1);
    for (auto _ : state) {
        std::thread worker([&text] {
            RobotPushData latest;
            for (int i = 0; i < kBatch; ++i) {
                RobotPushData record = json::parse(text).get<RobotPushData>();
                std::swap(latest, record);
            }
            benchmark::DoNotOptimize(latest);
        });
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Each iteration streams a batch of frames back to back and ends when the
// last one is the listener's record.
void BM_PushReader(benchmark::State& state)
{
    constexpr std::uint64_t kBatch = 2000;
    fake::FakeController controller({fake::kPushPort});
    KivoagvPush client;
    if (client.connect(controller.address()) != 0 || !controller.waitOpenConnections(fake::kPushPort, 1)) {
        state.SkipWithError("connect failed");
        return;
    }
    const FrameText& text = frameText();
    std::uint64_t sent = 0;
    for (auto _ : state) {
        controller.startStreaming(
            fake::kPushPort,
            [&text, sent](std::uint64_t n) { return fake::frame(vehicle_api::push::kFrame, text.with(sent + n + 1)); },
            {}, kBatch);
        sent += kBatch;
        // Copies of the record compete with the reader for its lock: take
        // them only once the controller has sent the whole batch.
        while (controller.streamed() < kBatch) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto last = static_cast<double>(sent);
        while (client.getRobotPushData().x != last) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    controller.stopStreaming();
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
    state.SetBytesProcessed(static_cast<std::int64_t>(sent * text.with(sent).size()));
}

} // namespace

int main(int argc, char** argv)
{
    return bench_support::runWithRatios(
        argc, argv, {},
        {{"BM_PushReader",
          BM_PushReader,
          "BM_PushParseAndMapOnAThread",
          BM_PushParseAndMapOnAThread,
          1.5,
          {},
          [](benchmark::internal::Benchmark* b) { b->UseRealTime()->Unit(benchmark::kMillisecond); }}});
}
