#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/testing/io_time_limit.h>

#include <jsonrpc_bridge/jsonrpc_server.h>

#include "capture.h"
#include "fake_controller.h"
#include "poll_until.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <thread>

using nlohmann::json;
using namespace std::chrono_literals;
using vehicle_client::testing::ScopedIoTimeLimit;

namespace {

// Written out, not taken from vehicle_api.h: these are what the table is held to.
constexpr std::uint16_t kPushFrame = 19301;
constexpr std::uint16_t kConfig = 9300;
constexpr std::uint16_t kConfigReply = 19300;

fake::Send push(const std::string& body) { return fake::frame(kPushFrame, body); }

// 100,000 arrays inside one another: reading them whole would recurse as deep.
std::string nested() { return std::string(100000, '[') + std::string(100000, ']'); }

// Polls the listener's record until `holds` is true or the limit passes.
bool waitRecord(KivoagvPush& client, const std::function<bool(const RobotPushData&)>& holds,
                std::chrono::milliseconds limit = 3s)
{
    return pollUntil([&] { return holds(client.getRobotPushData()); }, limit, 2ms);
}

// `bytes` one at a time, `every` apart.
std::vector<fake::Send> dripped(const std::string& bytes, std::chrono::milliseconds every)
{
    std::vector<fake::Send> sends;
    for (const char byte : bytes) {
        sends.push_back(fake::raw(std::string(1, byte)));
        sends.push_back(fake::pause(every));
    }
    return sends;
}

bool waitX(KivoagvPush& client, double x)
{
    return waitRecord(client, [x](const RobotPushData& r) { return r.x == x; });
}

class PushTest : public ::testing::Test {
protected:
    PushTest() { client.setLogger(&log); }

    // Also when connected already: then frames go out only once the
    // controller holds the new connection and no longer the old one.
    void connectClient()
    {
        const std::size_t before = controller.accepted(fake::kPushPort);
        ASSERT_EQ(client.connect(controller.address()), 0);
        ASSERT_TRUE(controller.waitAccepted(fake::kPushPort, before + 1));
        ASSERT_TRUE(controller.waitOpenConnections(fake::kPushPort, 1));
    }

    // A dropped frame cannot be waited for; the record must at least stay
    // as it was for a while, and the reader must take the next good frame.
    void expectDroppedAndReaderGoesOn(double keptX, double nextX)
    {
        EXPECT_FALSE(waitRecord(
            client, [keptX](const RobotPushData& r) { return r.x != keptX; }, 150ms));
        controller.send(fake::kPushPort, {push(json{{"x", nextX}}.dump())});
        EXPECT_TRUE(waitX(client, nextX)) << "the reader went on";
    }

    ScopedIoTimeLimit limit{400ms};
    fake::FakeController controller{{fake::kPushPort}};
    std::ostringstream log;
    KivoagvPush client; // declared last: its reader stops before the controller goes
};

TEST_F(PushTest, BeforeTheFirstFrameTheRecordIsInItsDefaultState)
{
    const RobotPushData r = client.getRobotPushData();
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(r.vehicle_id, "");
    EXPECT_TRUE(r.DI.empty());
    EXPECT_TRUE(r.fatals.empty());
    EXPECT_FALSE(r.emergency);
    EXPECT_EQ(r.time, 0u);
    EXPECT_TRUE(r.map.normalPosList.empty());
    EXPECT_FALSE(r.task_list_status.with_robot_status);
    EXPECT_EQ(r.task_list_status.task_list_name, "");
    EXPECT_FALSE(client.hasConnected());
    EXPECT_EQ(client.getTimedRobotPushData().taken, std::chrono::steady_clock::time_point{}) << "never taken";
}

TEST_F(PushTest, EachFrameReplacesTheWholeRecord)
{
    connectClient();
    controller.send(fake::kPushPort,
                    {push(R"({"x":1,"y":2,"vehicle_id":"agv-7","emergency":true,"DI":[{"id":1,"status":true}],)"
                          R"("fatals":[{"code":54001,"desc":"急停"}],"fork":{"fork_height":0.5},"time":9})")});
    ASSERT_TRUE(waitX(client, 1));
    RobotPushData r = client.getRobotPushData();
    EXPECT_EQ(r.vehicle_id, "agv-7");
    ASSERT_EQ(r.DI.size(), 1u);
    EXPECT_TRUE(r.DI[0].status);
    ASSERT_EQ(r.fatals.size(), 1u);
    EXPECT_EQ(r.fatals[0].desc, "急停");

    controller.send(fake::kPushPort, {push(R"({"x":1.5})")});
    ASSERT_TRUE(waitX(client, 1.5));
    r = client.getRobotPushData();
    EXPECT_EQ(r.y, 0.0);
    EXPECT_EQ(r.vehicle_id, "");
    EXPECT_FALSE(r.emergency);
    EXPECT_TRUE(r.DI.empty());
    EXPECT_TRUE(r.fatals.empty());
    EXPECT_EQ(r.fork.fork_height, 0.0);
    EXPECT_EQ(r.time, 0u);
}

TEST_F(PushTest, FramesThatArriveInPiecesOrAmongOthersAreTakenWhole)
{
    struct Case {
        const char* what;
        std::vector<fake::Send> sends;
        double x;
    };
    const std::vector<Case> cases = {
        {"one byte per write", {fake::split(push(R"({"x":3,"vehicle_id":"slow"})"))}, 3},
        {"after a frame of another type", {fake::frame(11111, R"({"x":99})"), push(R"({"x":4})")}, 4},
        {"status true", {push(R"({"status":true,"x":2})")}, 2},
        {"ret_code and unknown keys", {push(R"({"ret_code":0,"unknown":[1],"x":5})")}, 5},
        {"back to back", {push(R"({"x":6.1})"), push(R"({"x":6.2})"), push(R"({"x":6.3})")}, 6.3},
    };
    connectClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.send(fake::kPushPort, c.sends);
        EXPECT_TRUE(waitX(client, c.x));
    }
}

TEST_F(PushTest, FramesThatCannotBeTakenAreDroppedAndThePreviousRecordStays)
{
    struct Case {
        const char* what;
        fake::Send send;
    };
    const std::vector<Case> cases = {
        {"not JSON", push("not json")},
        {"empty body", push("")},
        {"comment", push(R"({"x":9}/*c*/)")},
        {"status false", push(R"({"status":false,"x":9})")},
        {"type error", push(R"({"x":9,"blocked":1})")},
        {"integer too large", push(R"({"x":9,"reloc_status":1e12})")},
        {"starts with the sync byte", push("\x5A{\"x\":9}")},
        {"nested 100,000 deep", push(R"({"x":9,"unknown":)" + nested() + "}")},
        {"another type", fake::frame(11111, R"({"x":9})")},
    };
    connectClient();
    double x = 1;
    controller.send(fake::kPushPort, {push(R"({"x":1,"vehicle_id":"kept"})")});
    ASSERT_TRUE(waitX(client, x));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.send(fake::kPushPort, {c.send});
        expectDroppedAndReaderGoesOn(x, x + 1);
        x += 1;
    }
    EXPECT_TRUE(client.hasConnected());
}

TEST_F(PushTest, ConfigurationBodies)
{
    struct Case {
        int interval;
        std::vector<std::string> included;
        std::vector<std::string> excluded;
        std::string body;
    };
    const std::vector<Case> cases = {
        {-1, {}, {}, "null"},
        {500, {"x", "y"}, {}, R"({"included_fields":["x","y"],"interval":500})"},
        {-1, {}, {"map"}, R"({"excluded_fields":["map"]})"},
        {0, {"DI"}, {"DO", "map"}, R"({"excluded_fields":["DO","map"],"included_fields":["DI"],"interval":0})"},
    };
    controller.reply(kConfig, R"({"ret_code":0})");
    connectClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        controller.clearReceived();
        EXPECT_EQ(client.robot_push_config_req(c.interval, c.included, c.excluded), 0);
        ASSERT_TRUE(controller.waitReceived(1));
        const fake::Received got = controller.received().at(0);
        EXPECT_EQ(got.header.type, kConfig);
        EXPECT_EQ(got.body, c.body);
    }
}

TEST_F(PushTest, ConfigurationReplies)
{
    struct Case {
        const char* what;
        std::vector<fake::Send> sends;
        int result;
        double x; // of the record afterwards; 1 is the record before
        std::string logText;
    };
    const std::string failure = "AGVControl push_config 失败！报头错误，无法解析!\n";
    const std::vector<Case> cases = {
        {"code 0", {fake::frame(kConfigReply, R"({"ret_code":0,"x":3})")}, 0, 3, ""},
        {"code 5", {fake::frame(kConfigReply, R"({"ret_code":5,"x":4})")}, 5, 4, ""},
        {"code -1", {fake::frame(kConfigReply, R"({"ret_code":-1,"x":5})")}, -1, 1, failure},
        {"code -1.0", {fake::frame(kConfigReply, R"({"ret_code":-1.0,"x":5})")}, -1, 1, failure},
        {"no code", {fake::frame(kConfigReply, R"({"x":6})")}, -1, 1, ""},
        {"five frames of other types", std::vector<fake::Send>(5, fake::frame(11111, R"({"ret_code":0,"x":7})")), -1, 1,
         ""},
    };
    connectClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.send(fake::kPushPort, {push(R"({"x":1})")});
        ASSERT_TRUE(waitX(client, 1));
        log.str("");
        controller.on(kConfig, c.sends);
        EXPECT_EQ(client.robot_push_config_req(-1, {}, {}), c.result);
        EXPECT_EQ(client.getRobotPushData().x, c.x);
        EXPECT_EQ(log.str(), c.logText);
    }
}

TEST_F(PushTest, ConfigurationReplyThatDoesNotConvertRaises)
{
    connectClient();
    controller.send(fake::kPushPort, {push(R"({"x":1})")});
    ASSERT_TRUE(waitX(client, 1));

    controller.reply(kConfig, R"({"ret_code":0,"x":2,"blocked":1})");
    EXPECT_THROW(client.robot_push_config_req(-1, {}, {}), json::type_error);
    EXPECT_EQ(client.getRobotPushData().x, 1.0) << "the record is untouched";

    // The code is read after the record was stored.
    controller.reply(kConfig, R"({"ret_code":"0","x":3})");
    EXPECT_THROW(client.robot_push_config_req(-1, {}, {}), json::type_error);
    EXPECT_EQ(client.getRobotPushData().x, 3.0);

    // Nested too deep: refused before anything is read from it.
    log.str("");
    controller.reply(kConfig, R"({"ret_code":0,"x":4,"unknown":)" + nested() + "}");
    EXPECT_THROW(client.robot_push_config_req(-1, {}, {}), json::parse_error);
    EXPECT_EQ(client.getRobotPushData().x, 3.0);
    EXPECT_EQ(log.str(), "SocketClient reply 19300 refused: nested deeper than 128 levels\n");
    EXPECT_TRUE(client.hasConnected());
}

TEST_F(PushTest, ConfigurationWithoutConnectionRaisesAndSendsNothing)
{
    try {
        client.robot_push_config_req(500, {}, {});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SocketClient client has not logined");
    }
    EXPECT_EQ(log.str(), "");
}

// Push frames ahead of the reply belong to the reader: the exchange takes
// them into the record and does not count them among the frames it skips.
TEST_F(PushTest, ConfigurationAmongPushFramesGetsItsReplyAndLosesNoFrame)
{
    std::vector<fake::Send> sends;
    for (int i = 1; i <= 8; ++i) sends.push_back(push(json{{"x", i}}.dump()));
    sends.push_back(fake::frame(11111, "{}"));
    sends.push_back(fake::frame(kConfigReply, R"({"ret_code":-1})"));
    controller.on(kConfig, sends);
    connectClient();
    EXPECT_EQ(client.robot_push_config_req(100, {}, {}), -1);
    EXPECT_EQ(log.str(), "AGVControl push_config 失败！报头错误，无法解析!\n");
    EXPECT_EQ(client.getRobotPushData().x, 8.0) << "stored before the request returned";

    // A read failure after some push frames: those frames still count.
    controller.on(kConfig,
                  {push(R"({"x":20})"), push(R"({"x":21})"), fake::header(kConfigReply, 50), fake::closeConnection()});
    CoutCapture out;
    EXPECT_THROW(client.robot_push_config_req(100, {}, {}), std::runtime_error);
    EXPECT_EQ(client.getRobotPushData().x, 21.0);
    EXPECT_FALSE(client.hasConnected());
}

TEST_F(PushTest, ConfigurationGivesUpWhenOnlyPushFramesKeepComing)
{
    connectClient();
    controller.startStreaming(
        fake::kPushPort,
        [](std::uint64_t n) {
            return push(json{{"x", n + 1}}.dump());
        },
        200us);
    ASSERT_TRUE(waitRecord(client, [](const RobotPushData& r) { return r.x > 0; }));
    // The controller never answers 9300.
    EXPECT_EQ(client.robot_push_config_req(100, {}, {}), -1);
    EXPECT_TRUE(client.hasConnected());
    const double seen = client.getRobotPushData().x;
    EXPECT_TRUE(waitRecord(client, [seen](const RobotPushData& r) { return r.x > seen; })) << "the reader goes on";
}

// The controller ending the stream between frames (a reboot, a vehicle off
// the network) must not leave a client that reports connected and never
// reads again: it lets the connection go, so it can be connected anew, and
// the last record stays with its age.
TEST_F(PushTest, ControllerClosingTheStreamClearsTheFlagAndKeepsTheLastRecordWithItsTime)
{
    connectClient();
    const auto before = std::chrono::steady_clock::now();
    controller.send(fake::kPushPort, {push(R"({"x":1,"vehicle_id":"last"})")});
    ASSERT_TRUE(waitX(client, 1));
    const KivoagvPush::TimedPushData last = client.getTimedRobotPushData();
    EXPECT_GE(last.taken, before);
    EXPECT_LE(last.taken, std::chrono::steady_clock::now());

    controller.closeConnections(fake::kPushPort);
    EXPECT_TRUE(waitRecord(client, [&](const RobotPushData&) { return !client.hasConnected(); }));
    EXPECT_TRUE(controller.waitOpenConnections(fake::kPushPort, 0));
    const KivoagvPush::TimedPushData kept = client.getTimedRobotPushData();
    EXPECT_EQ(kept.data.vehicle_id, "last");
    EXPECT_EQ(kept.taken, last.taken) << "an old record keeps its time";

    connectClient();
    controller.send(fake::kPushPort, {push(R"({"x":2})")});
    EXPECT_TRUE(waitX(client, 2));
    EXPECT_GT(client.getTimedRobotPushData().taken, last.taken);
}

TEST_F(PushTest, DisconnectStopsTakingFramesUntilTheNextConnect)
{
    connectClient();
    controller.send(fake::kPushPort, {push(R"({"x":1})")});
    ASSERT_TRUE(waitX(client, 1));
    client.disconnect();
    controller.send(fake::kPushPort, {push(R"({"x":2})")});
    EXPECT_FALSE(waitRecord(
        client, [](const RobotPushData& r) { return r.x != 1; }, 300ms));
    EXPECT_EQ(controller.openConnections(fake::kPushPort), 1u) << "disconnect leaves the socket open";

    connectClient();
    controller.send(fake::kPushPort, {push(R"({"x":3})")});
    EXPECT_TRUE(waitX(client, 3));
}

// A read that fails part-way through a frame leaves the stream at no frame
// boundary: the reader closes the connection and clears the flag instead of
// reading the rest of that frame as a header, and takes frames again once
// connected anew.
TEST_F(PushTest, FailureInsideAFrameBreaksTheConnectionUntilTheNextConnect)
{
    struct Case {
        const char* what;
        std::vector<fake::Send> sends;
    };
    // A body that stalls after its first 7 bytes and comes whole only after
    // the read limit: read on, the rest of it would be taken for a header.
    const std::string body = R"({"x":9,"vehicle_id":"torn-frame-body"})";
    const auto length = static_cast<std::uint32_t>(body.size());
    const std::vector<Case> cases = {
        {"closed inside the header", {fake::raw(std::string("\x5A\x01\x00\x00", 4)), fake::closeConnection()}},
        {"closed inside the body",
         {fake::header(kPushFrame, length), fake::raw(body.substr(0, 7)), fake::closeConnection()}},
        {"stalls inside the body",
         {fake::header(kPushFrame, length), fake::raw(body.substr(0, 7)), fake::pause(600ms), fake::raw(body.substr(7)),
          push(R"({"x":9})")}},
        {"stalls inside a skipped body",
         {fake::header(11111, length), fake::raw(body.substr(0, 7)), fake::pause(600ms), fake::raw(body.substr(7))}},
        {"announces more than the limit", {fake::header(kPushFrame, SocketClient::kMaxBodyLength + 1)}},
        // A stream that lost its frame boundary once would be read as bogus
        // headers for ever: every header is held to its fixed bytes.
        {"three stray bytes before a frame", {fake::raw("abc"), push(R"({"x":9})"), push(R"({"x":9})")}},
        {"no sync byte", {fake::raw(std::string("\x5B\x01", 2) + push(R"({"x":9})").bytes.substr(2))}},
        {"another version", {fake::raw(std::string("\x5A\x02", 2) + push(R"({"x":9})").bytes.substr(2))}},
        {"more than a pushed frame holds",
         {fake::header(kPushFrame, SocketClient::kMaxFrameLength + 1),
          fake::raw(std::string(SocketClient::kMaxFrameLength + 1, ' '))}},
        // Each byte within the read limit, the frame not whole within it.
        {"drips a frame", dripped(push(R"({"x":9,"vehicle_id":"dripped"})").bytes, 60ms)},
    };
    double x = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connectClient();
        controller.send(fake::kPushPort, {push(json{{"x", x}}.dump())});
        ASSERT_TRUE(waitX(client, x));
        std::thread sender([&] { controller.send(fake::kPushPort, c.sends); });
        EXPECT_TRUE(waitRecord(client, [&](const RobotPushData&) { return !client.hasConnected(); }));
        EXPECT_TRUE(controller.waitOpenConnections(fake::kPushPort, 0)) << "the client closed its socket";
        sender.join();
        EXPECT_EQ(client.getRobotPushData().x, x);

        connectClient();
        x += 1;
        controller.send(fake::kPushPort, {push(json{{"x", x}}.dump())});
        EXPECT_TRUE(waitX(client, x));
    }
}

// Destroying must never wait out the read limit, whatever the reader is doing.
TEST(PushLifetime, DestroyingTheListenerIsQuickInEveryState)
{
    struct Case {
        const char* what;
        bool connect;
        std::vector<fake::Send> sends;
    };
    const std::vector<Case> cases = {
        {"never connected", false, {}},
        {"connected to a silent controller", true, {}},
        {"stalled inside a frame", true, {fake::header(kPushFrame, 100), fake::raw("{\"x\":")}},
        {"disconnected", true, {}},
    };
    fake::FakeController controller({fake::kPushPort});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = std::make_unique<KivoagvPush>();
        if (c.connect) {
            ASSERT_EQ(client->connect(controller.address()), 0);
            ASSERT_TRUE(controller.waitOpenConnections(fake::kPushPort, 1));
            controller.send(fake::kPushPort, {push(R"({"x":1})")});
            ASSERT_TRUE(waitX(*client, 1));
            controller.send(fake::kPushPort, c.sends);
        }
        if (std::string(c.what) == "disconnected") client->disconnect();
        std::this_thread::sleep_for(50ms); // let the reader settle into its wait
        const auto start = std::chrono::steady_clock::now();
        client.reset();
        // The read limit is the real 10 s here, which a reader that is not
        // woken waits out; about 100 ms is the goal (bench/), half the limit
        // leaves a loaded machine its room.
        EXPECT_LT(millisecondsSince(start), 5000);
        EXPECT_TRUE(controller.waitOpenConnections(fake::kPushPort, 0));
    }
}

TEST(PushLifetime, BridgeConnectsItsListenerAndIsDestroyedQuickly)
{
    fake::FakeController controller;
    auto bridge = std::make_unique<JsonrpcServer>(0);
    KivoagvPush& listener = *bridge->getKivoagvPush();
    bridge->connectAgv(controller.address());
    EXPECT_TRUE(listener.hasConnected());
    ASSERT_TRUE(controller.waitOpenConnections(fake::kPushPort, 1));
    controller.send(fake::kPushPort, {push(R"({"x":4})")});
    EXPECT_TRUE(waitX(listener, 4));

    const auto start = std::chrono::steady_clock::now();
    bridge.reset();
    EXPECT_LT(millisecondsSince(start), 5000) << "waited out the 10 s read limit";
}

} // namespace
