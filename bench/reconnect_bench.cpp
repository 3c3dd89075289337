// How long the bridge takes to come back to a controller that restarted:
// from the controller accepting connections again to all six clients
// connected and a push record stored after that moment. Goal: under 2 s.
//
// Each repetition lets the fake controller refuse connections until every
// client has noticed, waits a random part of a second (a restart is not in
// step with the once-a-second attempts), then accepts again.
#include "bridge_traffic.h"
#include "fake_controller.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPushInterval = 10ms;

std::vector<double> g_recoverySeconds;

bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!holds()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The bridge connected as the panel connects it, in use (BridgeTraffic), so
// that every dropped connection is noticed by an exchange.
class ConnectedBridge {
public:
    ConnectedBridge()
    {
        controller_.setHandler([](const fake::Received& r) -> std::vector<fake::Send> {
            return {fake::frame(static_cast<std::uint16_t>(r.header.type + FrameHeader::kReplyOffset),
                                R"({"ret_code":0})")};
        });
        for (SocketClient* c : bridgeClients(*bridge_)) c->setLogger(&log_);
        bridge_->getKivoagvOther()->connect(controller_.address());
        bridge_->connectAgv(controller_.address());
        traffic_.emplace(*bridge_, controller_, kPushInterval);
    }

    ~ConnectedBridge()
    {
        traffic_.reset();
        bridge_->disconnectAgv();
    }

    bool connected(bool all) const
    {
        for (SocketClient* c : bridgeClients(*bridge_))
            if (c->hasConnected() != all) return false;
        return true;
    }

    Clock::time_point pushTaken() const { return bridge_->getKivoagvPush()->getTimedRobotPushData().taken; }

    fake::FakeController& controller() { return controller_; }

private:
    fake::FakeController controller_;
    std::ostringstream log_; // written by the supervisor only
    std::shared_ptr<JsonrpcServer> bridge_ = std::make_shared<JsonrpcServer>(0);
    std::optional<BridgeTraffic> traffic_;
};

void BM_RecoveryAfterControllerRestart(benchmark::State& state)
{
    ConnectedBridge bridge;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> phaseMs(0, 999);
    if (!waitUntil([&] { return bridge.connected(true); }, 5s)) {
        state.SkipWithError("the bridge did not connect");
        return;
    }
    for (auto _ : state) {
        bridge.controller().stopAccepting(fake::FakeController::Away::Refuse);
        if (!waitUntil([&] { return bridge.connected(false); }, 5s)) {
            state.SkipWithError("a drop went unnoticed");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(phaseMs(random)));

        const auto back = Clock::now();
        bridge.controller().acceptAgain();
        if (!waitUntil([&] { return bridge.connected(true) && bridge.pushTaken() > back; }, 10s)) {
            state.SkipWithError("no recovery within 10 s");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - back).count();
        state.SetIterationTime(seconds);
        g_recoverySeconds.push_back(seconds);
    }
}
BENCHMARK(BM_RecoveryAfterControllerRestart)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        // Failed exchanges print their error on standard output.
        std::ostringstream quiet;
        std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
        benchmark::ConsoleReporter reporter(::isatty(STDERR_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                                    : benchmark::ConsoleReporter::OO_None);
        reporter.SetOutputStream(&std::cerr);
        reporter.SetErrorStream(&std::cerr);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::cout.rdbuf(previous);
    }
    if (!g_recoverySeconds.empty()) {
        std::vector<double> s = g_recoverySeconds;
        std::sort(s.begin(), s.end());
        const double median = s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
        std::printf("recovery after a controller restart over %zu runs: median %.0f ms, max %.0f ms "
                    "(goal < 2000 ms; median / goal %.2f)\n",
                    s.size(), median * 1000, s.back() * 1000, median / 2.0);
        std::printf("ratio BM_RecoveryAfterControllerRestart / goal of 2000 ms: %.3f (medians of %zu runs) "
                    "(goal <= 1.00)\n",
                    median / 2.0, s.size());
    }
    benchmark::Shutdown();
    return 0;
}
