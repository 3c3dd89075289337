// How the bridge comes back to a controller that restarted: from the
// controller accepting connections again to all six clients connected (by
// their flags, and held open by the controller) and a push record stored
// after that moment. Goal: under 2 s.
//
// Two ways of being in use while the controller restarts:
// - requests: a request on every request client every 10 ms (BridgeTraffic),
//   so every drop is also met by an exchange;
// - idle: the push stream alone, as between an operator's actions. Here one
//   request goes out on each of the five request clients 1 s after the
//   controller is back, as a jog or a robot program's next call would: the
//   count of those that fail is the second figure (goal: none).
//
// Each repetition takes the controller away (refusing connections) for a
// random part of a second, out of step with the once-a-second attempts, then
// lets it accept again.
#include <vehicle_client/vehicle_api.h>

#include "bridge_traffic.h"
#include "fake_controller.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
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
constexpr auto kFirstRequestAfter = 1s;

struct Figures {
    std::vector<double> recoverySeconds;
    int firstRequests = 0;
    int failedFirstRequests = 0;
};
std::map<bool, Figures> g_figures; // by whether requests run all along

bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!holds()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The bridge connected as the panel connects it, with the controller pushing.
class ConnectedBridge {
public:
    explicit ConnectedBridge(bool requests)
    {
        controller_.setHandler([](const fake::Received& r) -> std::vector<fake::Send> {
            return {fake::frame(vehicle_api::replyType(r.header.type), R"({"ret_code":0})")};
        });
        for (SocketClient* c : bridgeClients(*bridge_)) c->setLogger(&log_);
        bridge_->getKivoagvOther()->connect(controller_.address());
        bridge_->connectAgv(controller_.address());
        if (requests) {
            traffic_.emplace(*bridge_, controller_, kPushInterval);
        } else {
            controller_.startStreaming(
                fake::kPushPort,
                [](std::uint64_t n) {
                    return fake::frame(vehicle_api::push::kFrame, "{\"x\":" + std::to_string(n + 1) + "}");
                },
                kPushInterval);
        }
    }

    ~ConnectedBridge()
    {
        traffic_.reset();
        controller_.stopStreaming();
        bridge_->disconnectAgv();
    }

    bool allConnected() const
    {
        for (SocketClient* c : bridgeClients(*bridge_))
            if (!c->hasConnected() || controller_.openConnections(static_cast<std::uint16_t>(c->port())) == 0)
                return false;
        return true;
    }

    bool noneConnected() const
    {
        for (SocketClient* c : bridgeClients(*bridge_))
            if (c->hasConnected()) return false;
        return true;
    }

    Clock::time_point pushTaken() const { return bridge_->getKivoagvPush()->getTimedRobotPushData().taken; }

    // One request on each request client; how many failed.
    int failedRequests(int& sent) const
    {
        int failed = 0;
        for (SocketClient* c : bridgeClients(*bridge_)) {
            if (c->port() == fake::kPushPort) continue;
            ++sent;
            nlohmann::json reply;
            try {
                c->commandAndReply(vehicle_api::status::kInfo, nlohmann::json::object(), reply);
                if (!reply.contains("ret_code")) ++failed;
            } catch (const std::exception&) {
                ++failed;
            }
        }
        return failed;
    }

    fake::FakeController& controller() { return controller_; }

private:
    fake::FakeController controller_;
    std::ostringstream log_; // written by the supervisor only
    std::shared_ptr<JsonrpcServer> bridge_ = std::make_shared<JsonrpcServer>(0);
    std::optional<BridgeTraffic> traffic_;
};

void BM_RecoveryAfterControllerRestart(benchmark::State& state)
{
    const bool requests = state.range(0) != 0;
    Figures& figures = g_figures[requests];
    ConnectedBridge bridge(requests);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> awayMs(0, 999);
    if (!waitUntil([&] { return bridge.allConnected(); }, 5s)) {
        state.SkipWithError("the bridge did not connect");
        return;
    }
    for (auto _ : state) {
        bridge.controller().stopAccepting(fake::FakeController::Away::Refuse);
        // Requests notice at once; idle connections are noticed or not.
        if (requests && !waitUntil([&] { return bridge.noneConnected(); }, 5s)) {
            state.SkipWithError("a drop went unnoticed");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(awayMs(random)));

        const auto back = Clock::now();
        bridge.controller().acceptAgain();
        std::optional<double> recovered;
        bool requested = requests; // the traffic sends its own
        const bool done = waitUntil(
            [&] {
                const auto now = Clock::now();
                if (!recovered && bridge.allConnected() && bridge.pushTaken() > back)
                    recovered = std::chrono::duration<double>(now - back).count();
                if (!requested && now >= back + kFirstRequestAfter) {
                    figures.failedFirstRequests += bridge.failedRequests(figures.firstRequests);
                    requested = true;
                }
                return recovered && requested;
            },
            10s);
        if (!done) {
            state.SkipWithError("no recovery within 10 s");
            break;
        }
        state.SetIterationTime(*recovered);
        figures.recoverySeconds.push_back(*recovered);
    }
}
BENCHMARK(BM_RecoveryAfterControllerRestart)
    ->ArgName("requests")
    ->Arg(1)
    ->Arg(0)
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
    for (const auto& [requests, figures] : g_figures) {
        std::vector<double> s = figures.recoverySeconds;
        if (s.empty()) continue;
        std::sort(s.begin(), s.end());
        const double median = s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
        std::printf("%s: recovery after a controller restart over %zu runs: median %.0f ms, max %.0f ms "
                    "(goal < 2000 ms; median / goal %.2f)\n",
                    requests ? "requests all along" : "idle", s.size(), median * 1000, s.back() * 1000, median / 2.0);
        if (!requests)
            std::printf("idle: first requests 1 s after the controller is back that failed: %d of %d (goal 0)\n",
                        figures.failedFirstRequests, figures.firstRequests);
        std::printf("ratio BM_RecoveryAfterControllerRestart (%s) / goal of 2000 ms: %.3f (medians of %zu runs) "
                    "(goal <= 1.00)\n",
                    requests ? "requests all along" : "idle", median / 2.0, s.size());
    }
    benchmark::Shutdown();
    return 0;
}
