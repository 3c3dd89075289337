#include <vehicle_client/kivoagv_task.h>
#include <vehicle_client/testing/io_time_limit.h>
#include <vehicle_client/vehicle_api.h>

#include "bridge_traffic.h"
#include "capture.h"
#include "connects_under_way.h"
#include "fake_controller.h"
#include "numbered_request.h"
#include "poll_until.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint16_t kPorts[] = {fake::kStatusPort, fake::kControlPort, fake::kTaskPort,
                                    fake::kConfigPort, fake::kOtherPort,   fake::kPushPort};
// The echo answers any type on any port; this one stands for them all.
constexpr std::uint16_t kAnyRequest = vehicle_api::status::kInfo;

// Every request is answered with its own "n", so a reply that reaches the
// wrong request shows.
std::vector<fake::Send> echo(const fake::Received& r)
{
    const json request = json::parse(r.body, nullptr, false);
    json reply{{"ret_code", 0}};
    if (request.is_object() && request.contains("n")) reply["n"] = request["n"];
    return {fake::frame(vehicle_api::replyType(r.header.type), reply.dump())};
}

// The bridge as the plug-in uses it, against a fake controller on the test's
// own address: the panel connects the other-group client and then the
// bridge; its polling thread and robot scripts keep exchanging.
class BridgeReconnectTest : public ::testing::Test {
protected:
    BridgeReconnectTest()
    {
        controller.setHandler(echo);
        for (SocketClient* c : clients()) c->setLogger(&log);
    }

    std::vector<SocketClient*> clients() const { return bridgeClients(*bridge); }

    void connectLikeThePanel()
    {
        ASSERT_EQ(bridge->getKivoagvOther()->connect(controller.address()), 0);
        bridge->connectAgv(controller.address());
        ASSERT_TRUE(pollUntil([&] { return allConnected(); }, 3s));
    }

    void startTraffic() { traffic.emplace(*bridge, controller, 5ms); }
    void stopTraffic() { traffic.reset(); }

    // Connected by their flags, and the controller holds a connection on every port.
    bool allConnected() const
    {
        for (SocketClient* c : clients())
            if (!c->hasConnected() || controller.openConnections(static_cast<std::uint16_t>(c->port())) == 0)
                return false;
        return true;
    }

    bool noneConnected() const
    {
        for (SocketClient* c : clients())
            if (c->hasConnected()) return false;
        return true;
    }

    bool pushFreshSince(Clock::time_point since) const
    {
        return bridge->getKivoagvPush()->getTimedRobotPushData().taken > since;
    }

    std::map<std::uint16_t, std::size_t> acceptedSoFar() const
    {
        std::map<std::uint16_t, std::size_t> counts;
        for (std::uint16_t port : kPorts) counts[port] = controller.accepted(port);
        return counts;
    }

    // The log, once nothing writes it any more.
    std::string logAfterDisconnect()
    {
        stopTraffic();
        bridge->disconnectAgv();
        return log.str();
    }

    static std::size_t count(const std::string& text, const std::string& line)
    {
        std::size_t n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }

    std::string line(const char* group, std::uint16_t port, const char* what) const
    {
        return std::string("Vehicle ") + group + " connection to " + controller.address() + ":" + std::to_string(port) +
               " " + what + "\n";
    }

    vehicle_client::testing::ScopedIoTimeLimit limit{2s};
    fake::FakeController controller;
    std::ostringstream log;
    CoutCapture quiet; // failed exchanges print their error; only the traffic thread has any
    std::shared_ptr<JsonrpcServer> bridge = std::make_shared<JsonrpcServer>(0);
    std::optional<BridgeTraffic> traffic; // last: it stops before the bridge goes
};

struct Group {
    const char* name;
    std::uint16_t port;
};
const Group kGroups[] = {{"status", fake::kStatusPort}, {"control", fake::kControlPort}, {"task", fake::kTaskPort},
                         {"config", fake::kConfigPort}, {"other", fake::kOtherPort},     {"push", fake::kPushPort}};

TEST_F(BridgeReconnectTest, ControllerThatClosesEverythingAndComesBackIsReconnectedWithoutAnyoneAsking)
{
    connectLikeThePanel();
    startTraffic();
    ASSERT_TRUE(pollUntil([&] { return pushFreshSince(Clock::time_point{}); }, 3s));
    const auto accepted = acceptedSoFar();

    controller.stopAccepting(fake::FakeController::Away::Refuse);
    ASSERT_TRUE(pollUntil([&] { return noneConnected(); }, 3s)) << "every drop is noticed, the push stream's too";
    const auto stale = bridge->getKivoagvPush()->getTimedRobotPushData().taken;

    const auto back = Clock::now();
    controller.acceptAgain();
    EXPECT_TRUE(pollUntil([&] { return allConnected() && pushFreshSince(back); }, 5s));
    EXPECT_GT(bridge->getKivoagvPush()->getTimedRobotPushData().taken, stale);
    for (std::uint16_t port : kPorts) EXPECT_GT(controller.accepted(port), accepted.at(port)) << port;

    // Exchanges work on the new connections.
    json reply;
    EXPECT_EQ(bridge->getKivoagvControl()->commandAndReply(kAnyRequest, json{{"n", 7}}, reply), 0);
    EXPECT_EQ(reply.value("n", 0), 7);

    const std::string text = logAfterDisconnect();
    for (const Group& g : kGroups) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(count(text, line(g.name, g.port, "lost, reconnecting")), 1u) << text;
        EXPECT_EQ(count(text, line(g.name, g.port, "restored")), 1u) << text;
    }
}

// A restarted controller: the installation's reconnect thread has the
// status client back first. The others are tried at once then, not at
// their next attempt, which is most of a second away: until they are up, a
// jog or a robot program's go-to-target fails.
TEST_F(BridgeReconnectTest, OnePortBackHasTheOthersTriedAtOnce)
{
    connectLikeThePanel();
    controller.stopAccepting(fake::FakeController::Away::Refuse);
    ASSERT_TRUE(pollUntil([&] { return noneConnected(); }, 3s));
    // Each client's attempt at the drop was refused; the next is a second after it.
    std::this_thread::sleep_for(100ms);
    controller.acceptAgain();

    ASSERT_EQ(bridge->getKivoagvStatus()->connect(controller.address()), 0);
    const auto statusBack = Clock::now();
    ASSERT_TRUE(pollUntil([&] { return allConnected(); }, 3s));

    // 50 ms apart once one port answers; at the next one-second attempt,
    // some 850 ms after the status client, otherwise.
    EXPECT_LT(Clock::now() - statusBack, 500ms);
    const int goTarget = bridge->getKivoagvTask()->robot_task_gotarget_req(
        "LM2", KivoagvTask::kNoLimit, KivoagvTask::kNoLimit, KivoagvTask::kNoLimit, KivoagvTask::kNoLimit, "");
    EXPECT_EQ(goTarget, 0);
}

TEST_F(BridgeReconnectTest, PushStreamClosedAloneIsReconnectedAndItsRecordsAreFreshAgain)
{
    connectLikeThePanel();
    startTraffic();
    ASSERT_TRUE(pollUntil([&] { return pushFreshSince(Clock::time_point{}); }, 3s));
    const auto accepted = acceptedSoFar();

    const auto closed = Clock::now();
    controller.closeConnections(fake::kPushPort);
    EXPECT_TRUE(pollUntil([&] { return controller.accepted(fake::kPushPort) > accepted.at(fake::kPushPort); }, 3s));
    EXPECT_TRUE(pollUntil([&] { return allConnected() && pushFreshSince(closed); }, 3s));
    for (std::uint16_t port : kPorts) {
        if (port == fake::kPushPort) continue;
        EXPECT_EQ(controller.accepted(port), accepted.at(port)) << "left alone: " << port;
    }

    const std::string text = logAfterDisconnect();
    EXPECT_EQ(text, line("push", fake::kPushPort, "lost, reconnecting") + line("push", fake::kPushPort, "restored"));
}

TEST_F(BridgeReconnectTest, DisconnectDuringRecoveryStopsItAndNothingReconnectsAfterwards)
{
    connectLikeThePanel();
    startTraffic();
    controller.stopAccepting(fake::FakeController::Away::Refuse);
    ASSERT_TRUE(pollUntil([&] { return noneConnected(); }, 3s));

    const auto start = Clock::now();
    bridge->disconnectAgv();
    EXPECT_LT(millisecondsSince(start), 500);

    controller.acceptAgain();
    const auto accepted = acceptedSoFar();
    // Attempts come once a second: well over one period without any.
    EXPECT_FALSE(pollUntil([&] { return acceptedSoFar() != accepted; }, 1500ms)) << "something reconnected";
    EXPECT_TRUE(noneConnected());
}

// Between an operator's actions nothing is sent on the request clients:
// after a restart, the first jog or Move To must find its client connected
// again rather than fail on the connection the controller closed.
TEST_F(BridgeReconnectTest, FirstRequestOnEveryRequestClientOneSecondAfterARestartSucceeds)
{
    connectLikeThePanel();
    controller.stopAccepting(fake::FakeController::Away::Refuse);
    ASSERT_TRUE(pollUntil([&] { return noneConnected(); }, 3s)) << "idle connections are noticed without a request";
    // A restart takes a moment: the attempts made on noticing are refused.
    std::this_thread::sleep_for(300ms);
    const auto back = Clock::now();
    controller.acceptAgain();

    std::this_thread::sleep_until(back + 1s);
    std::vector<SocketClient*> requestClients = clients();
    requestClients.pop_back(); // the push client
    int n = 0;
    for (SocketClient* c : requestClients) {
        SCOPED_TRACE(c->port());
        json reply;
        ++n;
        EXPECT_NO_THROW(c->commandAndReply(kAnyRequest, json{{"n", n}}, reply));
        EXPECT_EQ(reply.value("n", 0), n);
    }

    const std::string text = logAfterDisconnect();
    for (const Group& g : kGroups) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(count(text, line(g.name, g.port, "lost, reconnecting")), 1u) << text;
        EXPECT_EQ(count(text, line(g.name, g.port, "restored")), 1u) << text;
    }
}

// A port that answered one connection attempt and then drops SYNs, without
// privileges or packet filters: a listener with a backlog of one whose queue
// is never accepted. The kernel completes the first connection and queues
// it; while the queue is full it drops every further SYN unanswered, as
// for a controller that stopped answering.
class HalfAnsweringPort {
public:
    HalfAnsweringPort(const std::string& address, std::uint16_t port)
    {
        sockaddr_.sin_family = AF_INET;
        sockaddr_.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &sockaddr_.sin_addr);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        bound_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&sockaddr_), sizeof sockaddr_) == 0 &&
                 ::listen(listener_, 0) == 0;
    }
    ~HalfAnsweringPort()
    {
        drain();
        if (filler_ >= 0) ::close(filler_);
        ::close(listener_);
    }
    HalfAnsweringPort(const HalfAnsweringPort&) = delete;
    HalfAnsweringPort& operator=(const HalfAnsweringPort&) = delete;

    bool bound() const { return bound_; }
    bool holdsAConnection() const { return connectionWithin(0ms); }
    bool connectionWithin(std::chrono::milliseconds limit) const
    {
        pollfd p{listener_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
    }
    // The controller's end of the connection it answered.
    int take() { return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }
    // A connection of someone else's in the queue, so nothing more is answered.
    bool fill()
    {
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return ::connect(filler_, reinterpret_cast<const sockaddr*>(&sockaddr_), sizeof sockaddr_) == 0;
    }
    // Accepts and closes what is queued: a connect still retrying would now be answered.
    void drain()
    {
        while (holdsAConnection()) {
            const int fd = take();
            if (fd < 0) break;
            ::close(fd);
        }
    }

private:
    sockaddr_in sockaddr_{};
    int listener_ = -1;
    int filler_ = -1;
    bool bound_ = false;
};

// The bridge connected to a controller whose control port is a
// HalfAnsweringPort; the controller then ends the control connection, the
// client notices while idle, and the supervisor's attempt meets the port.
TEST(BridgeStopsPromptly, WhileAnAttemptMeetsAPortThatAnsweredOnceAndNowDropsSyns)
{
    vehicle_client::testing::ScopedIoTimeLimit real{10s}; // attempts that would wait
    struct Case {
        const char* what;
        bool destroy;             // the bridge's end, else disconnectAgv
        bool answeredSomeoneElse; // else the supervisor's own attempt was the one answered
    };
    const Case cases[] = {
        {"disconnectAgv, the attempt waits", false, true},
        {"destruction, the attempt waits", true, true},
        {"disconnectAgv, the attempt was answered", false, false},
        {"destruction, the attempt was answered", true, false},
    };
    struct Stand {
        const Case* c;
        std::unique_ptr<fake::FakeController> controller;
        std::unique_ptr<HalfAnsweringPort> control;
        std::ostringstream log;
        std::shared_ptr<JsonrpcServer> bridge;
        std::map<std::uint16_t, std::size_t> accepted;
    };
    std::vector<std::unique_ptr<Stand>> stands;
    // Set up one after another, ended one after another, watched together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_unique<Stand>();
        s->c = &c;
        s->controller = std::make_unique<fake::FakeController>(std::vector<std::uint16_t>{
            fake::kStatusPort, fake::kTaskPort, fake::kConfigPort, fake::kOtherPort, fake::kPushPort});
        s->controller->setHandler(echo);
        const std::string address = s->controller->address();
        s->control = std::make_unique<HalfAnsweringPort>(address, fake::kControlPort);
        ASSERT_TRUE(s->control->bound());
        s->bridge = std::make_shared<JsonrpcServer>(0);
        for (SocketClient* client : bridgeClients(*s->bridge)) client->setLogger(&s->log);
        ASSERT_EQ(s->bridge->getKivoagvOther()->connect(address), 0);
        s->bridge->connectAgv(address); // the control connection is the one the port answers
        ASSERT_TRUE(s->bridge->getKivoagvControl()->hasConnected());

        const int first = s->control->take();
        ASSERT_GE(first, 0);
        if (c.answeredSomeoneElse) {
            ASSERT_TRUE(s->control->fill());
        }
        ::close(first);
        const bool met = pollUntil(
            [&] {
                const int underWay = connectsUnderWay(address, fake::kControlPort).value_or(0);
                if (c.answeredSomeoneElse) return underWay > 0;
                // The attempt was answered, and what follows it is done or under way.
                return s->control->holdsAConnection() &&
                       (underWay > 0 || s->bridge->getKivoagvControl()->hasConnected());
            },
            3s);
        ASSERT_TRUE(met) << s->log.str();
        stands.push_back(std::move(s));
    }

    for (auto& s : stands) {
        SCOPED_TRACE(s->c->what);
        const std::string address = s->controller->address();
        const auto start = Clock::now();
        if (s->c->destroy)
            s->bridge.reset();
        else
            s->bridge->disconnectAgv();
        EXPECT_LT(millisecondsSince(start), 1000);
        EXPECT_EQ(connectsUnderWay(address, fake::kControlPort), 0) << "an attempt was left retrying";
        s->control->drain();
        for (std::uint16_t port : kPorts)
            if (port != fake::kControlPort) s->accepted[port] = s->controller->accepted(port);
    }

    const auto deadline = Clock::now() + 3s;
    for (auto& s : stands) {
        SCOPED_TRACE(s->c->what);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        EXPECT_FALSE(s->control->connectionWithin(std::max(left, 0ms))) << "a connection came after the end";
    }
    for (auto& s : stands) {
        SCOPED_TRACE(s->c->what);
        for (const auto& [port, accepted] : s->accepted) EXPECT_EQ(s->controller->accepted(port), accepted) << port;
    }
}

// A vehicle out of radio range answers nothing, so an attempt waits; the
// operator's disconnect and the bridge's end must not wait with it.
TEST_F(BridgeReconnectTest, StoppingWhileAnAttemptWaitsOnAVehicleThatDoesNotAnswerIsPrompt)
{
    vehicle_client::testing::ScopedIoTimeLimit real{10s};
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroying the bridge" : "disconnectAgv");
        controller.acceptAgain();
        connectLikeThePanel();
        startTraffic();
        controller.stopAccepting(fake::FakeController::Away::Ignore);
        ASSERT_TRUE(pollUntil([&] { return noneConnected(); }, 3s));
        stopTraffic();
        std::this_thread::sleep_for(100ms); // let the attempts settle into their wait

        const auto start = Clock::now();
        if (destroy)
            bridge.reset();
        else
            bridge->disconnectAgv();
        EXPECT_LT(millisecondsSince(start), 1000);
    }
}

// Connections drop and come back while threads send requests on every
// client, one of them connecting the status client itself as the
// installation view's reconnect thread does: every reply must be its own
// request's, and the bridge must end up connected.
TEST(BridgeReconnectStress, DropsAndRecoveriesWhileRequestsRun)
{
    vehicle_client::testing::ScopedIoTimeLimit limit{2s};
    fake::FakeController controller;
    controller.setHandler(echo);
    StdoutSilenced quiet;
    // The log streams stay standard output: the supervisor and the status
    // connects of the reconnect thread write to them from different threads.
    auto bridge = std::make_shared<JsonrpcServer>(0);
    std::vector<SocketClient*> requestClients = bridgeClients(*bridge);
    requestClients.pop_back(); // the push client
    ASSERT_EQ(bridge->getKivoagvOther()->connect(controller.address()), 0);
    bridge->connectAgv(controller.address());
    controller.startStreaming(
        fake::kPushPort,
        [](std::uint64_t n) {
            return fake::frame(vehicle_api::push::kFrame, json{{"x", n + 1}}.dump());
        },
        1ms);

    std::atomic<bool> stop{false};
    std::atomic<int> own{0}, wrong{0}, failed{0}, next{1};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = static_cast<std::size_t>(t); !stop; ++i) {
                SocketClient* c = requestClients[i % requestClients.size()];
                switch (askNumbered(*c, kAnyRequest, next++)) {
                case NumberedAnswer::Own: ++own; break;
                case NumberedAnswer::Wrong: ++wrong; break;
                case NumberedAnswer::Failed:
                    ++failed;
                    std::this_thread::sleep_for(1ms);
                    break;
                }
            }
        });
    }
    threads.emplace_back([&] {
        KivoagvStatus* status = bridge->getKivoagvStatus();
        while (!stop) {
            if (!status->hasConnected()) status->connect(controller.address());
            std::this_thread::sleep_for(100ms);
        }
    });
    std::atomic<int> olderRecords{0};
    threads.emplace_back([&] { // the panel's data refresh
        Clock::time_point newest{};
        while (!stop) {
            const auto taken = bridge->getKivoagvPush()->getTimedRobotPushData().taken;
            if (taken < newest) ++olderRecords;
            newest = std::max(newest, taken);
            std::this_thread::sleep_for(1ms);
        }
    });

    const auto accepted = controller.accepted(fake::kControlPort);
    for (int round = 0; round < 12; ++round) {
        if (round % 4 == 3) {
            controller.stopAccepting(fake::FakeController::Away::Refuse);
            std::this_thread::sleep_for(150ms);
            controller.acceptAgain();
        } else {
            controller.closeConnections(kPorts[static_cast<std::size_t>(round) % std::size(kPorts)]);
            controller.closeConnections(fake::kControlPort);
        }
        std::this_thread::sleep_for(150ms);
    }

    // Settled: everything comes back and answers its own requests.
    const auto settled = Clock::now();
    EXPECT_TRUE(pollUntil(
        [&] {
            for (SocketClient* c : requestClients)
                if (!c->hasConnected()) return false;
            return bridge->getKivoagvPush()->hasConnected() &&
                   bridge->getKivoagvPush()->getTimedRobotPushData().taken > settled;
        },
        5s));
    stop = true;
    for (auto& t : threads) t.join();
    for (SocketClient* c : requestClients) {
        json reply;
        EXPECT_EQ(c->commandAndReply(kAnyRequest, json{{"n", 424242}}, reply), 0);
        EXPECT_EQ(reply.value("n", 0), 424242);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(olderRecords, 0);
    EXPECT_GT(own, 0);
    EXPECT_GT(controller.accepted(fake::kControlPort), accepted) << "the control connection came back";
    bridge->disconnectAgv();
    controller.stopStreaming();
    std::cerr << "own replies " << own << ", failed requests " << failed << '\n';
}

} // namespace
