/*
 * Tests SocketClient's framed request and reply exchange against a FakeController on loopback. It
 * covers how requests are encoded, how frames of other types are skipped, and how broken, slow,
 * malformed or oversized replies end an exchange. It also covers how connect, disconnect,
 * dropIfEnded, adopt and recieve change the connected flag. Each fixture test scopes a short I/O
 * limit with ScopedIoTimeLimit so timeouts take a fraction of a second; only the last test runs
 * with the client's own limit. Log text goes to a string stream and standard output is captured,
 * so each test pins both the exception and the exact output. Threaded tests check that a failed
 * exchange frees the client's mutex, and that idle checks and adopt never wait on an exchange.
 */
#include <vehicle_client/socket_client.h>
#include <vehicle_client/testing/io_time_limit.h>

#include "capture.h"
#include "connects_under_way.h"
#include "fake_controller.h"
#include "numbered_request.h"
#include "poll_until.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

using nlohmann::json;
using namespace std::chrono_literals;
using vehicle_client::testing::ScopedIoTimeLimit;

namespace {

// Written out, not taken from vehicle_api.h: the reply offset is held to these.
constexpr std::uint16_t kLoc = 1004;
// The type the client must accept as kLoc's answer. Frames of any other type count as foreign.
constexpr std::uint16_t kLocReply = 11004;

// Builds a byte string from ints, so bytes above 0x7F can be written without escapes.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

class SocketClientTest : public ::testing::Test {
protected:
    // Every fixture test logs into log, so an empty log at the end proves nothing was written.
    SocketClientTest() { client.setLogger(&log); }

    // An ASSERT inside a helper returns only from the helper, so a caller carries on after a
    // failed connect.
    void connectClient() { ASSERT_EQ(client.connect(controller.address()), 0); }

    // Declared first, so the limit is in force before the controller and client are built and is
    // undone only after both are destroyed.
    ScopedIoTimeLimit limit{300ms};
    fake::FakeController controller;
    SocketClient client{fake::kStatusPort};
    std::ostringstream log;
};

TEST_F(SocketClientTest, LocationRequestGoesOutAsEighteenBytesAndItsReplyIsTaken)
{
    controller.reply(kLoc, R"({"ret_code":0,"x":1.5})");
    connectClient();
    json reply;
    EXPECT_EQ(client.commandAndReply(kLoc, json::object(), reply), 0);
    EXPECT_EQ(reply, json({{"ret_code", 0}, {"x", 1.5}}));

    ASSERT_TRUE(controller.waitReceived(1));
    // The full request frame for an empty-object body is written out byte by byte, so any change
    // in header layout or body encoding fails here.
    EXPECT_EQ(controller.received()[0].wire, bytes({0x5A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xEC, 0x00,
                                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x7B, 0x7D}));
    FrameHeader answer;
    answer.type = kLocReply;
    // Only the encoding of a header carrying the reply type is checked here, at two fixed
    // positions.
    EXPECT_EQ(answer.encode()[8], 0x2A);
    EXPECT_EQ(answer.encode()[9], 0xFC);
    EXPECT_EQ(log.str(), "");
}

TEST_F(SocketClientTest, RequestBodyIsCompactWithSortedKeysAndRawUtf8)
{
    controller.reply(2002, "{}");
    connectClient();
    json reply;
    // Keys come out of order, with an integer beside a double and non-ASCII text. The body must be
    // compact with sorted keys, keep 0 as an integer and 1.0 as a float, and leave the text
    // unescaped.
    client.commandAndReply(2002, json{{"vy", 1.0}, {"vx", 0}, {"name", "站点"}}, reply);
    ASSERT_TRUE(controller.waitReceived(1));
    const fake::Received got = controller.received().at(0);
    EXPECT_EQ(got.body, R"({"name":"站点","vx":0,"vy":1.0})");
    // The header length counts body bytes, not characters: each of the two non-ASCII characters
    // takes several bytes.
    EXPECT_EQ(got.header.length, got.body.size());
    EXPECT_EQ(got.header.type, 2002);
}

TEST_F(SocketClientTest, InvalidUtf8InRequestRaisesTypeErrorAndSendsNothing)
{
    connectClient();
    json reply;
    // Dumping invalid UTF-8 throws before anything is written, so the connection stays up and the
    // controller gets no frame.
    EXPECT_THROW(client.commandAndReply(kLoc, json{{"name", "\xff"}}, reply), json::type_error);
    EXPECT_TRUE(client.hasConnected());
    // A short wait gives any stray frame time to arrive before the controller is checked for none.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(controller.received().empty());
}

TEST_F(SocketClientTest, FramesOfOtherTypesAreSkippedUpToFive)
{
    struct Case {
        int foreignFrames;
        bool replyExpected;
    };
    // Up to four foreign frames before the reply still yield the reply. With five, the client
    // stops looking, returns 0 and leaves the reply null.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{4, true}, Case{5, false}}) {
        SCOPED_TRACE(c.foreignFrames);
        std::vector<fake::Send> sends;
        for (int i = 0; i < c.foreignFrames; ++i) sends.push_back(fake::frame(19301, R"({"noise":"x"})"));
        sends.push_back(fake::frame(kLocReply, R"({"ret_code":0})"));
        controller.on(kLoc, sends);
        // Reconnecting for each case closes the previous connection, so a reply left unread by the
        // five-frame case cannot reach the next case.
        connectClient();
        json reply;
        EXPECT_EQ(client.commandAndReply(kLoc, json::object(), reply), 0);
        EXPECT_EQ(reply.is_null(), !c.replyExpected);
        if (c.replyExpected) {
            // The skipped bodies were consumed: the stream stands at the next frame.
            controller.reply(kLoc, R"({"ret_code":7})");
            json next;
            client.commandAndReply(kLoc, json::object(), next);
            EXPECT_EQ(next, json({{"ret_code", 7}}));
        }
    }
}

TEST_F(SocketClientTest, ReplyWrittenOneByteAtATimeIsReadWhole)
{
    // The whole reply frame is split so it arrives in many small writes; the client must keep
    // reading until the body is complete.
    controller.on(kLoc, {fake::split(fake::frame(kLocReply, R"({"ret_code":0,"angle":1.25})"))});
    connectClient();
    json reply;
    client.commandAndReply(kLoc, json::object(), reply);
    EXPECT_EQ(reply, json({{"ret_code", 0}, {"angle", 1.25}}));
}

TEST_F(SocketClientTest, ConnectToHostNameRaisesAndLogsNothing)
{
    // connect takes only numeric address text. A host name or empty text throws asio::system_error
    // instead of returning -1, and logs nothing.
    EXPECT_THROW(client.connect("localhost"), asio::system_error);
    EXPECT_THROW(client.connect(""), asio::system_error);
    EXPECT_FALSE(client.hasConnected());
    EXPECT_EQ(log.str(), "");

    connectClient();
    EXPECT_THROW(client.connect("controller.local"), asio::system_error);
    EXPECT_TRUE(client.hasConnected()) << "a rejected text leaves the connection as it was";
}

TEST_F(SocketClientTest, ConnectWhereNothingListensLogsOneLineAndReturnsMinusOne)
{
    // Only the status port is served, so a connect here is refused.
    SocketClient lonely(19999); // the controller does not listen there
    lonely.setLogger(&log);
    EXPECT_EQ(lonely.connect(controller.address()), -1);
    // The one failure line reads "Connect to", then address:port, "FAILED:" and the system's error
    // text.
    EXPECT_EQ(log.str(), "Connect to " + controller.address() + ":19999 FAILED: Connection refused\n");
    EXPECT_FALSE(lonely.hasConnected());
}

// A vehicle away for good: 600 attempts that fail alike write one line; the
// outage's end tells their count, and the next outage's first failure is
// written again.
TEST_F(SocketClientTest, RepeatedFailedConnectsWriteOneLineUntilAConnectSucceeds)
{
    const std::string failed = "Connect to " + controller.address() + ":19204 FAILED: Connection refused";
    controller.stopAccepting(fake::FakeController::Away::Refuse);
    // Every attempt returns -1, but repeated failures alike are folded into one written line.
    for (int attempt = 0; attempt < 600; ++attempt) ASSERT_EQ(client.connect(controller.address()), -1);
    EXPECT_EQ(log.str(), failed + "\n");

    controller.acceptAgain();
    ASSERT_EQ(client.connect(controller.address()), 0);
    controller.stopAccepting(fake::FakeController::Away::Refuse);
    EXPECT_EQ(client.connect(controller.address()), -1);
    // The successful connect ends the outage and writes the count of the 599 attempts after the
    // first. The next failure starts a new outage and is written in full.
    EXPECT_EQ(log.str(), failed + "\n" + failed + " repeated 599 times in the last minute\n" + failed + "\n");
}

TEST_F(SocketClientTest, Ipv6LiteralIsAcceptedAsTextButFailsToConnect)
{
    // ::1 is accepted as address text, so the failure is a logged -1 rather than an exception.
    // Only the start of the line is checked because the system text varies.
    EXPECT_EQ(client.connect("::1"), -1);
    EXPECT_EQ(log.str().rfind("Connect to ::1:19204 FAILED: ", 0), 0u) << log.str();
}

TEST_F(SocketClientTest, ReconnectClosesTheOldConnectionWhateverTheOutcome)
{
    connectClient();
    ASSERT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 1));
    connectClient();
    // Still exactly one open connection after the second connect: the first was closed, not left
    // open beside the new one.
    EXPECT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 1));

    fake::FakeController elsewhere({fake::kControlPort}); // nothing on 19204 there
    // A failed connect to another address still closes the working connection first.
    EXPECT_EQ(client.connect(elsewhere.address()), -1);
    EXPECT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 0));
    EXPECT_FALSE(client.hasConnected()) << "the old connection is gone";
    json reply;
    // With the flag cleared, an exchange raises instead of sending.
    EXPECT_THROW(client.commandAndReply(kLoc, json::object(), reply), std::runtime_error);
}

TEST_F(SocketClientTest, DisconnectOnlyClearsTheFlag)
{
    connectClient();
    // disconnect returns 0 and clears the flag but leaves the socket open, as the controller's
    // count of one below shows.
    EXPECT_EQ(client.disconnect(), 0);
    EXPECT_FALSE(client.hasConnected());
    json reply;
    try {
        client.commandAndReply(kLoc, json::object(), reply);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SocketClient client has not logined");
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(controller.openConnections(fake::kStatusPort), 1u) << "the controller still sees the connection";
    EXPECT_TRUE(controller.received().empty());
}

TEST_F(SocketClientTest, ExchangeBeforeAnyConnectRaisesAndSendsNothing)
{
    json reply;
    // The inner catch checks the message, then rethrows so EXPECT_THROW still sees the type.
    EXPECT_THROW(
        {
            try {
                client.commandAndReply(kLoc, json::object(), reply);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "SocketClient client has not logined");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(log.str(), "");
}

// Each broken reply must end in "read failed", a closed socket, a cleared
// flag and the system's error text on standard output.
TEST_F(SocketClientTest, BrokenRepliesAreReadFailures)
{
    struct Case {
        const char* what;
        std::vector<fake::Send> sends;
        const char* stdoutText;
    };
    // Every case ends the same way; only the standard output line differs. A closed connection
    // gives end of file, silence or a stall gives a timeout. A header announcing more than
    // kMaxBodyLength is refused as too long before any body is read, even one byte over.
    const std::vector<Case> cases = {
        {"closed before any byte", {fake::closeConnection()}, "End of file\n"},
        {"closed mid-header", {fake::raw(bytes({0x5A, 0x01, 0, 0, 0, 0})), fake::closeConnection()}, "End of file\n"},
        {"closed mid-body",
         {fake::header(kLocReply, 100), fake::raw("{\"ret_"), fake::closeConnection()},
         "End of file\n"},
        {"closed mid skipped body",
         {fake::header(19301, 50), fake::raw("{}"), fake::closeConnection()},
         "End of file\n"},
        {"silent", {}, "Connection timed out\n"},
        {"stalls mid-body", {fake::header(kLocReply, 10), fake::raw("{\"a\"")}, "Connection timed out\n"},
        {"announces 4 GiB", {fake::header(kLocReply, 0xFFFFFFFFu)}, "Message too long\n"},
        {"announces one byte over the limit",
         {fake::header(kLocReply, SocketClient::kMaxBodyLength + 1)},
         "Message too long\n"},
    };
    // Each case reconnects, since the previous case left the socket closed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.on(kLoc, c.sends);
        connectClient();
        // Installed just before the exchange, so only that exchange's output is captured.
        CoutCapture out;
        json reply;
        try {
            client.commandAndReply(kLoc, json::object(), reply);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "SocketClient client read failed");
        }
        EXPECT_EQ(out.str(), c.stdoutText);
        EXPECT_FALSE(client.hasConnected());
        // A failed exchange leaves the caller's reply untouched.
        EXPECT_TRUE(reply.is_null());
        EXPECT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 0)) << "the client closed its socket";
    }
    EXPECT_EQ(log.str(), "");
}

// A reply that comes slower than the floor over a whole limit fails the
// exchange then, however short the gaps between its bytes: dripped, it
// would otherwise hold the client, and everyone waiting on its mutex, for
// ever. Each of these would be whole after 500 ms or more.
TEST_F(SocketClientTest, ReplyDrippedBelowTheFloorFailsTheExchangeALimitAfterItsFirstByte)
{
    ScopedIoTimeLimit shortLimit{150ms};
    // One byte every 30 ms: each gap is well under the 150 ms limit, so only a limit on the reply
    // as a whole can end it.
    const auto drip = [](const std::string& bytes) {
        std::vector<fake::Send> sends;
        for (char c : bytes) {
            sends.push_back(fake::raw(std::string(1, c)));
            sends.push_back(fake::pause(30ms));
        }
        return sends;
    };
    // A 14-byte body: with its 16-byte header the dripped frame is 30 bytes, about 900 ms at 30 ms
    // a byte.
    const std::string body = R"({"ret_code":0})";
    const auto then = [](std::vector<fake::Send> first, const std::vector<fake::Send>& rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    // Four foreign frames 100 ms apart: no gap reaches the limit, yet the reply is whole only
    // after about 400 ms.
    std::vector<fake::Send> foreign;
    for (int i = 0; i < 4; ++i) {
        foreign.push_back(fake::pause(100ms));
        foreign.push_back(fake::frame(19301, "{}"));
    }
    foreign.push_back(fake::frame(kLocReply, body));

    struct Case {
        const char* what;
        std::vector<fake::Send> sends;
    };
    const std::vector<Case> cases = {
        {"the whole frame dripped", drip(fake::frame(kLocReply, body).bytes)},
        {"the body dripped after its header",
         then({fake::header(kLocReply, static_cast<std::uint32_t>(body.size()))}, drip(body))},
        {"frames of another type, each soon after the last", foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.on(kLoc, c.sends);
        connectClient();
        CoutCapture out;
        const auto start = std::chrono::steady_clock::now();
        json reply;
        try {
            client.commandAndReply(kLoc, json::object(), reply);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "SocketClient client read failed");
        }
        // 140 ms sits a little under the 150 ms limit.
        EXPECT_GE(millisecondsSince(start), 140) << "cut before a whole limit of it";
        EXPECT_EQ(out.str(), "Connection timed out\n");
        EXPECT_FALSE(client.hasConnected());
        EXPECT_TRUE(reply.is_null());
    }
}

// A reply that keeps coming above the floor is read to its end, however
// many limits it takes: 4 KiB every 50 ms for 1.6 s against a 150 ms limit.
TEST_F(SocketClientTest, ReplyThatKeepsComingIsReadWholePastTheLimit)
{
    ScopedIoTimeLimit shortLimit{150ms};
    // About 128 KiB of padding makes some 33 writes of 4096 bytes. With 50 ms after each, the
    // reply takes about 1.6 s.
    const std::string body = R"({"ret_code":0,"pad":")" + std::string(128 * 1024, 'p') + "\"}";
    const std::string frame = fake::frame(kLocReply, body).bytes;
    std::vector<fake::Send> sends;
    for (std::size_t at = 0; at < frame.size(); at += 4096) {
        sends.push_back(fake::raw(frame.substr(at, 4096)));
        sends.push_back(fake::pause(50ms));
    }
    controller.on(kLoc, sends);
    connectClient();
    const auto start = std::chrono::steady_clock::now();
    json reply;
    EXPECT_EQ(client.commandAndReply(kLoc, json::object(), reply), 0);
    // Well past ten limits of 150 ms, yet the exchange succeeded because data kept coming.
    EXPECT_GE(millisecondsSince(start), 1500);
    EXPECT_EQ(reply.value("pad", std::string()).size(), 128u * 1024);
    EXPECT_TRUE(client.hasConnected());
}

TEST_F(SocketClientTest, SilentControllerFreesTheMutexForTheNextCaller)
{
    connectClient();
    // Nothing is scripted for kLoc, so this exchange times out and throws inside the thread.
    std::thread first([&] {
        json reply;
        EXPECT_THROW(client.commandAndReply(kLoc, json::object(), reply), std::runtime_error);
    });
    first.join();
    // connect takes the exchange mutex: it returning proves the mutex is free.
    controller.reply(kLoc, R"({"ret_code":0})");
    // A fresh connect is needed because the timed-out exchange cleared the flag.
    connectClient();
    json reply;
    client.commandAndReply(kLoc, json::object(), reply);
    EXPECT_EQ(reply["ret_code"], 0);
}

TEST_F(SocketClientTest, EmptyOrInvalidBodyRaisesParseErrorAndStaysConnected)
{
    // Empty, cut short, not JSON, and JSON followed by a comment: each throws parse_error. Each
    // frame was still read whole, so the connection stays at the next frame.
    for (const char* body : {"", "{", "not json", "{\"a\":1}/*c*/"}) {
        SCOPED_TRACE(body);
        controller.reply(kLoc, body);
        connectClient();
        json reply;
        EXPECT_THROW(client.commandAndReply(kLoc, json::object(), reply), json::parse_error);
        EXPECT_TRUE(client.hasConnected());
        controller.reply(kLoc, R"({"ret_code":0})");
        client.commandAndReply(kLoc, json::object(), reply);
        EXPECT_EQ(reply["ret_code"], 0);
    }
}

TEST_F(SocketClientTest, ReplyNestedTooDeepIsRefusedAsNoJsonWithALogLine)
{
    // Reading it at all would recurse 100,000 deep: the dump of its log line,
    // a copy, a record conversion.
    const std::string deep = R"({"ret_code":2,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // One member nests 100,000 arrays deep, far past the depth the client allows.
    controller.reply(kLoc, deep);
    connectClient();
    json reply;
    EXPECT_THROW(client.commandAndReply(kLoc, json::object(), reply), json::parse_error);
    EXPECT_TRUE(reply.is_null());
    // The log line names the reply type and the 128-level limit.
    EXPECT_EQ(log.str(), "SocketClient reply 11004 refused: nested deeper than 128 levels\n");
    EXPECT_TRUE(client.hasConnected());
    controller.reply(kLoc, R"({"ret_code":0})");
    client.commandAndReply(kLoc, json::object(), reply);
    // The refused body was consumed, so the next reply still pairs with its request.
    EXPECT_EQ(reply["ret_code"], 0) << "the stream stands at the next frame";
}

TEST_F(SocketClientTest, ControllerThatNeverReadsMakesTheSendFail)
{
    // The controller stops reading, so the client's writes back up until the send fails.
    controller.setReading(false);
    connectClient();
    json reply;
    // Far more than the kernel buffers on both sides can hold.
    const json big = {{"blob", std::string(64u << 20, 'x')}};
    try {
        client.commandAndReply(2002, big, reply);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SocketClient client send failed");
    }
    // A failed send clears the flag as a failed read does.
    EXPECT_FALSE(client.hasConnected());
}

TEST_F(SocketClientTest, ControllerGoneBeforeTheSendFailsWithoutSignal)
{
    connectClient();
    // Only a connection the controller has accepted can be closed by it.
    ASSERT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 1));
    controller.closeConnections(fake::kStatusPort);
    ASSERT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 0));
    json reply;
    // The first write may still be accepted by the kernel; SIGPIPE must never come.
    for (int i = 0; i < 3 && client.hasConnected(); ++i)
        EXPECT_THROW(client.commandAndReply(kLoc, json::object(), reply), std::runtime_error);
    // The flag ends up cleared. A SIGPIPE would have killed the process before this line.
    EXPECT_FALSE(client.hasConnected());
}

TEST_F(SocketClientTest, RecieveReturnsOneBodyOrTheFailureText)
{
    connectClient();
    // With no push connection and one status connection, the frames below go to the client's own
    // socket.
    ASSERT_TRUE(controller.waitOpenConnections(fake::kPushPort, 0));
    ASSERT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 1));
    controller.send(fake::kStatusPort, {fake::frame(19301, R"({"x":1})"), fake::frame(11111, R"({"skipped":true})"),
                                        fake::frame(19301, ""), fake::split(fake::frame(19301, R"({"x":2})"))});
    // 9301 is answered by frames of type 19301. The second call meets the 11111 frame, consumes it
    // and gives the failure text instead of skipping on.
    EXPECT_EQ(client.recieve(9301), R"({"x":1})");
    EXPECT_EQ(client.recieve(9301), R"({"status":false})");
    // An empty body comes back as an empty string, not as the failure text.
    EXPECT_EQ(client.recieve(9301), "");
    EXPECT_EQ(client.recieve(9301), R"({"x":2})") << "the skipped body was consumed";

    controller.closeConnections(fake::kStatusPort);
    // A closed connection gives the failure text too, but the flag is left set.
    EXPECT_EQ(client.recieve(9301), R"({"status":false})");
    EXPECT_TRUE(client.hasConnected()) << "recieve never changes the flag";
}

TEST_F(SocketClientTest, RecieveOnANeverConnectedClientFails)
{
    EXPECT_EQ(client.recieve(9301), R"({"status":false})");
}

TEST_F(SocketClientTest, NullLoggerIsIgnored)
{
    EXPECT_EQ(client.logger(), &log);
    client.setLogger(nullptr);
    // A null logger is ignored and the previous stream stays.
    EXPECT_EQ(client.logger(), &log);
    SocketClient fresh(1);
    // A new client logs to standard output until told otherwise.
    EXPECT_EQ(fresh.logger(), &std::cout);
}

// What the controller does to an idle connection, and whether the idle check
// closes it: only an ended connection goes, whatever is left unread on it.
TEST_F(SocketClientTest, IdleCheckClosesAConnectionTheControllerEndedAndNothingElse)
{
    struct Case {
        const char* what;
        std::vector<fake::Send> sends;
        bool ended;
    };
    // Only the cases where the controller closed count as ended, even when a stray frame sits
    // unread before the close.
    const std::vector<Case> cases = {
        {"closed", {fake::closeConnection()}, true},
        {"a stray frame, then closed", {fake::frame(19301, "{}"), fake::closeConnection()}, true},
        {"a stray frame", {fake::frame(19301, "{}")}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connectClient();
        ASSERT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 1));
        controller.send(fake::kStatusPort, c.sends);
        if (c.ended) {
            // The close takes a moment to reach the client, so the check is polled until it
            // reports a drop.
            EXPECT_TRUE(pollUntil([&] { return client.dropIfEnded(); }, 2s));
            EXPECT_FALSE(client.hasConnected());
            // Once the socket is dropped, a second check has nothing to close and reports false.
            EXPECT_FALSE(client.dropIfEnded()) << "once";
            continue;
        }
        EXPECT_FALSE(client.dropIfEnded());
        EXPECT_TRUE(client.hasConnected());
        controller.reply(kLoc, R"({"ret_code":3})");
        json reply;
        // The unread stray frame is skipped as a foreign frame, so the reply still comes back as
        // 3.
        EXPECT_EQ(client.commandAndReply(kLoc, json::object(), reply), 0);
        EXPECT_EQ(reply, json({{"ret_code", 3}}));
    }
    EXPECT_EQ(log.str(), "");
}

// "No wait" is told by order, not by the clock: the check is back while the
// exchange still waits for its reply, which comes a long 2 s later.
TEST_F(SocketClientTest, IdleCheckNeverWaitsOnAnExchange)
{
    ScopedIoTimeLimit patient{5s};
    // The reply comes 2 s after the request, well inside the 5 s limit set here.
    controller.on(kLoc, {fake::pause(2s), fake::frame(kLocReply, R"({"ret_code":0})")});
    connectClient();
    std::atomic<bool> answered{false};
    std::thread exchange([&] {
        json reply;
        EXPECT_EQ(client.commandAndReply(kLoc, json::object(), reply), 0);
        EXPECT_EQ(reply, json({{"ret_code", 0}}));
        answered = true;
    });
    ASSERT_TRUE(controller.waitReceived(1));
    // The exchange holds the client here. The check returns false at once instead of waiting, and
    // answered being still false proves the order.
    EXPECT_FALSE(client.dropIfEnded());
    EXPECT_FALSE(answered) << "waited for the exchange";
    exchange.join();
}

// A connection made by someone else becomes the client's when it is free to
// take it; otherwise it is closed and the client stays as it was.
TEST_F(SocketClientTest, AdoptedConnectionCarriesTheExchanges)
{
    ScopedIoTimeLimit patient{5s};
    const auto connectOwn = [&] {
        // A plain socket connected outside the client, for the client to adopt.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(fake::kStatusPort);
        ::inet_pton(AF_INET, controller.address().c_str(), &sa.sin_addr);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
        return fd;
    };
    // Echoes each request body back as kLoc's reply. The slow body waits 2 s first, holding an
    // exchange open.
    controller.setHandler([](const fake::Received& r) -> std::vector<fake::Send> {
        if (r.body == "{\"slow\":true}") return {fake::pause(2s), fake::frame(kLocReply, r.body)};
        return {fake::frame(kLocReply, r.body)};
    });

    ASSERT_TRUE(client.adopt(connectOwn()));
    EXPECT_TRUE(client.hasConnected());
    json reply;
    EXPECT_EQ(client.commandAndReply(kLoc, json{{"n", 1}}, reply), 0);
    EXPECT_EQ(reply, json({{"n", 1}}));
    // One accepted connection shows the exchange used the adopted socket and connect was never
    // called.
    EXPECT_EQ(controller.accepted(fake::kStatusPort), 1u);

    // Connected already: the newcomer is closed, the connection in use stays.
    EXPECT_FALSE(client.adopt(connectOwn()));
    EXPECT_TRUE(controller.waitAccepted(fake::kStatusPort, 2));
    EXPECT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 1));

    // An exchange holds the client (its flag cleared meanwhile): not taken,
    // and back while the exchange still waits for its reply.
    std::atomic<bool> answered{false};
    std::thread exchange([&] {
        json slow;
        EXPECT_EQ(client.commandAndReply(kLoc, json{{"slow", true}}, slow), 0);
        EXPECT_EQ(slow, json({{"slow", true}}));
        answered = true;
    });
    ASSERT_TRUE(controller.waitReceived(2));
    // Clearing the flag while the exchange runs shows the refusal below comes from the exchange in
    // progress, not from the flag.
    client.disconnect();
    EXPECT_FALSE(client.adopt(connectOwn()));
    EXPECT_FALSE(answered) << "waited for the exchange";
    exchange.join();
    EXPECT_TRUE(controller.waitAccepted(fake::kStatusPort, 3));
    EXPECT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 1));

    // Free again: the old connection goes, the new one carries the exchange.
    ASSERT_TRUE(client.adopt(connectOwn()));
    EXPECT_EQ(client.commandAndReply(kLoc, json{{"n", 4}}, reply), 0);
    EXPECT_EQ(reply, json({{"n", 4}}));
    EXPECT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 1));
    EXPECT_EQ(log.str(), "");
}

// Threads exchange on one client while another looks at its idle connection
// and connects it again, and the controller keeps closing it: every reply
// must reach its own request.
TEST_F(SocketClientTest, IdleChecksAmongRequestsFromSeveralThreadsLeaveEveryReplyToItsRequest)
{
    // Echoing each body lets every thread tell its own reply from another's.
    controller.setHandler(
        [](const fake::Received& r) -> std::vector<fake::Send> { return {fake::frame(kLocReply, r.body)}; });
    connectClient();
    StdoutSilenced quiet; // failed exchanges print their error from every thread
    std::atomic<bool> stop{false};
    std::atomic<int> own{0}, wrong{0}, next{1}, dropped{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 150; ++i) {
                // The atomic counter gives every request a number no other thread uses.
                const int n = next++;
                // A failed exchange is a connection the controller closed.
                const NumberedAnswer answer = askNumbered(client, kLoc, n);
                own += answer == NumberedAnswer::Own;
                wrong += answer == NumberedAnswer::Wrong;
                // Staggers the threads by 0 to 600 microseconds so requests and checks interleave
                // differently.
                std::this_thread::sleep_for(std::chrono::microseconds(200 * (n % 4)));
            }
        });
    }
    // Drops ended connections and reconnects, racing the exchanges until every thread is done.
    std::thread checker([&] {
        while (!stop) {
            if (client.dropIfEnded()) ++dropped;
            if (!client.hasConnected()) client.connect(controller.address());
        }
    });
    // Ten closes 20 ms apart keep connections ending mid-run.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(20ms);
        controller.closeConnections(fake::kStatusPort);
    }
    for (auto& t : threads) t.join();
    stop = true;
    checker.join();
    // Failed exchanges are allowed, but a reply delivered to the wrong request is not.
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(own, 0);
    // Reported only, since the counts vary from run to run.
    std::cerr << "own replies " << own << ", idle connections closed by the check " << dropped << '\n';
}

// A listener whose accept queue is full drops further SYNs, like a host that
// does not answer: connect must give up after the time limit.
TEST_F(SocketClientTest, ConnectToAHostThatDoesNotAnswerTimesOut)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(fake::kStatusPort);
    ::inet_pton(AF_INET, "127.9.9.9", &sa.sin_addr);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // If another process holds this address and port, the test is skipped.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(listener);
        GTEST_SKIP() << "127.9.9.9:19204 is taken";
    }
    ::listen(listener, 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);

    // The timeout is logged as a failed connect and gives -1, not an exception.
    EXPECT_EQ(client.connect("127.9.9.9"), -1);
    EXPECT_EQ(log.str(), "Connect to 127.9.9.9:19204 FAILED: Connection timed out\n");
    EXPECT_FALSE(client.hasConnected());
    // Left open, the socket would go on retrying and reach the host later.
    EXPECT_EQ(connectsUnderWay("127.9.9.9", fake::kStatusPort), 0);
    ::close(filler);
    ::close(listener);
}

// The real limit, once: a silent controller is given up on after 10 s.
TEST(SocketClientRealLimit, SilentControllerIsGivenUpOnAfterTenSeconds)
{
    // No ScopedIoTimeLimit here, so the client's own limit applies.
    fake::FakeController controller({fake::kStatusPort});
    SocketClient client(fake::kStatusPort);
    ASSERT_EQ(client.connect(controller.address()), 0);
    CoutCapture out;
    const auto start = std::chrono::steady_clock::now();
    json reply;
    EXPECT_THROW(client.commandAndReply(kLoc, json::object(), reply), std::runtime_error);
    const auto waited = std::chrono::steady_clock::now() - start;
    // 9900 ms leaves a little slack under the 10 s limit.
    EXPECT_GE(waited, 9900ms);
    EXPECT_FALSE(client.hasConnected());
}

} // namespace
