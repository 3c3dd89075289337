/*
 * Tests the JSON-RPC endpoint of JsonrpcServer over real HTTP on the loopback address. The
 * Endpoint fixture builds a bridge on port 0, connects it to a FakeController with canned
 * task-state and go-to-target replies, and points an httplib client at the port the bridge
 * reports. Tests compare JSON-RPC answers with error messages stripped, and check what reached the
 * controller through its recorded requests. Further tests probe HTTP-level refusals: size bounds,
 * content types, Origin and Host headers, conflicting length headers, and slow or stalled
 * connections. These use raw sockets where httplib would shape the request itself.
 */
#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/vehicle_api.h>

#include "fake_controller.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Message types by which the fake controller's recorded requests are filtered.
constexpr std::uint16_t kGoTarget = vehicle_api::task::kGoTarget;
constexpr std::uint16_t kTaskState = vehicle_api::status::kTask;
// 1 MiB, 1048576 bytes. The tests show a body of exactly this size is served and one byte more is
// refused.
constexpr std::size_t kMaxBody = 1024 * 1024;

// A bridge with its endpoint on a free port, connected to a fake controller
// that answers the task state and go-to-target requests.
class Endpoint : public ::testing::Test {
protected:
    Endpoint()
    {
        // The tests expect the bridge to answer task_status 4 as "COMPLETED".
        controller.reply(kTaskState, R"({"ret_code":0,"task_status":4})");
        controller.reply(kGoTarget, R"({"ret_code":0})");
        // The bridge connects to the fake controller's address; disconnectAgv undoes this in one
        // test.
        bridge->connectAgv(controller.address());
        // A 15 s read timeout, so an endpoint that never answers fails the call instead of
        // blocking the test.
        http.set_read_timeout(15, 0);
    }

    httplib::Result post(const std::string& body, const std::string& type = "application/json")
    {
        return http.Post("/jsonrpc", body, type.c_str());
    }

    // The answer to `body`, parsed; null when the reply has no body.
    json call(const std::string& body)
    {
        const auto result = post(body);
        if (!result) {
            ADD_FAILURE() << "no HTTP answer";
            return nullptr;
        }
        // HTTP 204 is the endpoint's answer when nothing is owed, as for notifications, so it maps
        // to null.
        if (result->status == 204) return nullptr;
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        // json::parse throws on a body that is not JSON, which fails the test.
        return json::parse(result->body);
    }

    std::vector<std::string> bodiesOf(std::uint16_t type) const
    {
        std::vector<std::string> bodies;
        for (const auto& r : controller.received())
            if (r.header.type == type) bodies.push_back(r.body);
        return bodies;
    }

    fake::FakeController controller;
    // Port 0 lets the system pick a free port, which getServicePort reports. The bridge is
    // declared after the controller and before the client, whose initializer reads that port.
    std::shared_ptr<JsonrpcServer> bridge = std::make_shared<JsonrpcServer>(0);
    httplib::Client http{"127.0.0.1", bridge->getServicePort()};
};

// The expected error shape. The message is left out because withoutMessages strips it before
// comparing.
json failure(int code, const json& id) { return {{"jsonrpc", "2.0"}, {"error", {{"code", code}}}, {"id", id}}; }
json success(const json& result, const json& id) { return {{"jsonrpc", "2.0"}, {"result", result}, {"id", id}}; }

// Error answers are compared without their message text.
json withoutMessages(json answer)
{
    if (answer.is_array()) {
        // Batch answers are arrays, so each element is handled in turn.
        for (json& element : answer) element = withoutMessages(element);
    } else if (answer.is_object() && answer.contains("error")) {
        // Each error must still carry a string message before it is removed.
        EXPECT_TRUE(answer["error"]["message"].is_string()) << answer.dump();
        answer["error"].erase("message");
    }
    return answer;
}

// Until `calls` has reached `count`.
bool pollUntilBusy(const std::atomic<int>& calls, int count)
{
    // Gives up after 30 s, returning false, rather than waiting forever if the busy clients never
    // get through.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (calls < count)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(10ms);
    return true;
}

struct Case {
    const char* what;
    std::string body;
    // Also null for a whole batch of notifications, which gets no answer.
    json expected; // null: no body (HTTP 204)
};

TEST_F(Endpoint, AnswersEachRequestWithItsResultOrTheStandardError)
{
    // 100,000 levels of nesting; the endpoint answers this as a parse error, -32700.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Ordered cases. The settings and vehicle requests checked after the loop add up across them.
    const std::vector<Case> cases = {
        {"task state", R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":1})", success("COMPLETED", 1)},
        {"task state, empty params, string id",
         R"({"jsonrpc":"2.0","method":"robot_status_task_req","params":[],"id":"s"})", success("COMPLETED", "s")},
        {"go to target",
         R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req",)"
         R"("params":["LM1",-2147483648,-2147483648,-2147483648,-2147483648,""],"id":2})",
         success(0, 2)},
        {"safe detect", R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["true","1.5","2.5"],"id":null})",
         success(0, nullptr)},
        {"notification", R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["false","0.5","1e-1"]})", nullptr},
        {"notification of an unknown method", R"({"jsonrpc":"2.0","method":"nothing"})", nullptr},
        {"batch: answers in order, none for the notification",
         R"([{"jsonrpc":"2.0","method":"robot_status_task_req","id":7},)"
         R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["true","1","2"]},)"
         R"({"jsonrpc":"2.0","method":"nothing","id":8}, 5])",
         json::array({success("COMPLETED", 7), failure(-32601, 8), failure(-32600, nullptr)})},
        {"batch of notifications only", R"([{"jsonrpc":"2.0","method":"nothing"}])", nullptr},
        {"empty batch", "[]", failure(-32600, nullptr)},
        {"wrong version", R"({"jsonrpc":"1.0","method":"robot_status_task_req","id":3})", failure(-32600, 3)},
        {"no version", R"({"method":"robot_status_task_req","id":3})", failure(-32600, 3)},
        {"method not a string", R"({"jsonrpc":"2.0","method":1,"id":3})", failure(-32600, 3)},
        {"params neither array nor object", R"({"jsonrpc":"2.0","method":"robot_status_task_req","params":"x","id":3})",
         failure(-32600, 3)},
        {"id an object", R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":{}})", failure(-32600, nullptr)},
        {"not an object", "42", failure(-32600, nullptr)},
        {"unknown method", R"({"jsonrpc":"2.0","method":"robot_task_cancel_req","id":4})", failure(-32601, 4)},
        {"task state with a parameter", R"({"jsonrpc":"2.0","method":"robot_status_task_req","params":[1],"id":5})",
         failure(-32602, 5)},
        {"named params", R"({"jsonrpc":"2.0","method":"robot_status_task_req","params":{},"id":5})",
         failure(-32602, 5)},
        {"go to target with a number for the station",
         R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req","params":[1,0,0,0,0,""],"id":5})", failure(-32602, 5)},
        {"go to target with a text for a limit",
         R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req","params":["LM1","0.5",0,0,0,""],"id":5})",
         failure(-32602, 5)},
        {"go to target with five parameters",
         R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req","params":["LM1",0,0,0,0],"id":5})", failure(-32602, 5)},
        {"go to target with an unknown direction",
         R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req","params":["LM1",0,0,0,0,"sideways"],"id":5})",
         failure(-32602, 5)},
        {"safe detect with numbers", R"({"jsonrpc":"2.0","method":"configSafeDetect","params":[true,1.5,2.5],"id":6})",
         failure(-32602, 6)},
        {"safe detect with yes", R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["yes","1.5","2.5"],"id":6})",
         failure(-32602, 6)},
        {"safe detect with a blank",
         R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["true"," 1.5","2.5"],"id":6})", failure(-32602, 6)},
        {"safe detect with empty distances, which stay as they are",
         R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["true","",""],"id":6})", success(0, 6)},
        {"safe detect with a unit",
         R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["true","1.5m","2.5"],"id":6})", failure(-32602, 6)},
        {"safe detect with inf",
         R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["true","inf","2.5"],"id":6})", failure(-32602, 6)},
        {"safe detect with a negative distance",
         R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["true","1.5","-2.5"],"id":6})", failure(-32602, 6)},
        {"truncated JSON", R"({"jsonrpc":"2.0","method":"robot_status_task_req","id)", failure(-32700, nullptr)},
        {"empty body", "", failure(-32700, nullptr)},
        {"not UTF-8", "{\"jsonrpc\":\"2.0\",\"method\":\"\xff\",\"id\":1}", failure(-32700, nullptr)},
        {"deeply nested", deep, failure(-32700, nullptr)},
    };
    // Each case prints its label on failure, and each answer is compared without its error
    // messages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withoutMessages(call(c.body)), c.expected);
    }
    // The valid calls reached the vehicle and the bridge, the refused ones did not.
    EXPECT_EQ(bodiesOf(kGoTarget), std::vector<std::string>{R"({"id":"LM1"})"});
    // Three task-state requests went out: the two single calls and batch id 7. Every refused call
    // stopped at the endpoint.
    EXPECT_EQ(bodiesOf(kTaskState).size(), 3u);
    // Trace of the settings: "1.5","2.5" sets 1.5 and 2.5; the notification sets false, 0.5 and
    // 0.1; the batch sets true, 1 and 2. The empty distances keep those values, and the refused
    // calls change nothing, leaving true, 1.0 and 2.0.
    EXPECT_TRUE(bridge->getSafetyDetect());
    EXPECT_EQ(bridge->getStopDist(), 1.0);
    EXPECT_EQ(bridge->getSlowDist(), 2.0);
}

TEST_F(Endpoint, GoToTargetPassesLimitsAndDirectionToTheTaskClient)
{
    // Limits pass as given except -2147483648, which is left out. In this call the fourth
    // parameter is the one dropped, and only four limits plus the direction reach the body below.
    EXPECT_EQ(call(R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req",)"
                   R"("params":["站点 \"A\"",0.5,-2147483648,1e-05,2,"backward"],"id":1})"),
              success(0, 1));
    // The controller's body lists its keys alphabetically, the integer 2 arrives as 2.0, and the
    // non-ASCII name keeps its escaped quotes.
    EXPECT_EQ(bodiesOf(kGoTarget), std::vector<std::string>{R"({"id":"站点 \"A\"","max_acc":1e-05,"max_speed":0.5,)"
                                                            R"("max_wacc":2.0,"method":"backward"})"});
}

TEST_F(Endpoint, AFailedVehicleRequestIsAServerErrorWithTheClientsMessage)
{
    // With no controller connection, the client's own error text becomes the message of a -32000
    // answer.
    bridge->disconnectAgv();
    const json answer = call(R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":1})");
    EXPECT_EQ(answer["error"]["code"], -32000);
    EXPECT_EQ(answer["error"]["message"], "SocketClient client has not logined");
    EXPECT_EQ(answer["id"], 1);
}

TEST_F(Endpoint, RefusesOversizeBodiesAndRequestsABrowserCouldForge)
{
    const std::string padding(kMaxBody, ' ');
    const std::string call = R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":1})";
    // The body is the call plus kMaxBody spaces, which is over the bound, so the answer is 413.
    auto result = post(call + padding);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);

    // Only application/json is accepted; each of these types is answered with 415.
    for (const char* type : {"text/plain", "application/jsonp", "application/x-www-form-urlencoded"}) {
        result = post(call, type);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 415) << type;
    }
    // A media type with parameters, such as a charset, still counts as application/json.
    result = post(call, "application/json; charset=utf-8");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);

    // Any Origin header, as a browser adds to cross-site requests, is answered with 403.
    result = http.Post("/jsonrpc", {{"Origin", "http://example.test"}}, call, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);

    // Of the requests so far, only the charset one reached the vehicle.
    EXPECT_EQ(bodiesOf(kTaskState).size(), 1u);
    // Just under the bound is served.
    result = post(call + std::string(kMaxBody - call.size(), ' '));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

// One request written byte for byte, with `headers` as given (each line with
// its "\r\n"), and the answer's status and body; status 0 when none came.
struct RawAnswer {
    // 0 when the answer does not start with "HTTP/1.1 ", including when no answer came.
    int status = 0;
    std::string body;
};

RawAnswer rawPost(int port, const std::string& headers, const std::string& body)
{
    // A raw socket, so headers go out exactly as given, including duplicates, blanks and missing
    // Host lines that httplib would not send.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    // Each recv waits at most 15 s, so a silent endpoint ends the read loop instead of blocking.
    const timeval limit{15, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        // Content-Length is always added to match the body, and Connection: close makes the
        // endpoint close after its answer, which ends the recv loop.
        const std::string request = "POST /jsonrpc HTTP/1.1\r\n" + headers +
                                    "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                    body;
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    RawAnswer result;
    // atoi reads the digits after "HTTP/1.1 " and stops at the following space, so "HTTP/1.1 403
    // Forbidden" gives 403.
    if (answer.compare(0, 9, "HTTP/1.1 ") == 0) result.status = std::atoi(answer.c_str() + 9);
    const std::size_t bodyAt = answer.find("\r\n\r\n");
    // The body is everything after the first blank line.
    if (bodyAt != std::string::npos) result.body = answer.substr(bodyAt + 4);
    return result;
}

TEST_F(Endpoint, RefusesHostileRequestsAndGoesOnServing)
{
    const int port = bridge->getServicePort();
    // The Host line a local client would send, with the port.
    const std::string here = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string type = "Content-Type: application/json\r\n";
    const std::string taskState = R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":1})";
    const std::string goTarget =
        R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req","params":["LM1",0,0,0,0,""],"id":2})";
    // nested(2) is "[[]]".
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // batch(c, 3) is "[c,c,c]".
    const auto batch = [](const std::string& call, std::size_t count) {
        std::string text = "[" + call;
        for (std::size_t i = 1; i < count; ++i) text += "," + call;
        return text + "]";
    };
    struct Hostile {
        const char* what;
        std::string headers;
        std::string body;
        int status;
        json answer; // null: no body expected
    };
    // Each case is refused, either with the stated JSON-RPC error or with a bare 403.
    const std::vector<Hostile> cases = {
        {"params nested 100,000 deep", here + type,
         R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req","params":)" + nested(100000) + R"(,"id":3})", 200,
         failure(-32700, nullptr)},
        {"id nested 100,000 deep", here + type,
         R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":)" + nested(100000) + "}", 200,
         failure(-32700, nullptr)},
        {"params one level past the bound", here + type,
         R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req","params":)" + nested(128) + R"(,"id":3})", 200,
         failure(-32700, nullptr)},
        {"a batch of 17 go-to-target calls", here + type, batch(goTarget, 17), 200, failure(-32600, nullptr)},
        {"7,000 go-to-target calls", here + type, batch(goTarget, 7000), 200, failure(-32600, nullptr)},
        {"an empty Origin", here + "Origin:\r\n" + type, goTarget, 403, nullptr},
        {"an Origin of blanks", here + "origin: \t\r\n" + type, goTarget, 403, nullptr},
        {"Origin null", here + "Origin: null\r\n" + type, goTarget, 403, nullptr},
        {"a foreign Host", "Host: vehicle.example.test:" + std::to_string(port) + "\r\n" + type, goTarget, 403,
         nullptr},
        {"a Host that starts with the loopback address", "Host: 127.0.0.1.example.test\r\n" + type, goTarget, 403,
         nullptr},
        {"another loopback address", "Host: 127.0.0.2\r\n" + type, goTarget, 403, nullptr},
        {"a second Host", here + "Host: vehicle.example.test\r\n" + type, goTarget, 403, nullptr},
        {"an empty Host", "Host:\r\n" + type, goTarget, 403, nullptr},
        {"no Host", type, goTarget, 403, nullptr},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        const RawAnswer answer = rawPost(port, c.headers, c.body);
        EXPECT_EQ(answer.status, c.status);
        if (c.answer.is_null())
            EXPECT_EQ(answer.body, "");
        else
            EXPECT_EQ(withoutMessages(json::parse(answer.body, nullptr, false)), c.answer);
        // After every refused request, an ordinary call must still be answered.
        EXPECT_EQ(call(taskState), success("COMPLETED", 1)) << "still serving";
    }
    // None of the refused go-to-target bodies reached the vehicle.
    EXPECT_EQ(bodiesOf(kGoTarget), std::vector<std::string>{}) << "no refused call reached the vehicle";

    // The forms a local client uses are served, up to the bound.
    const std::vector<Hostile> served = {
        {"localhost", "Host: localhost\r\n" + type, taskState, 200, success("COMPLETED", 1)},
        {"localhost with the port, any case", "Host: LocalHost:" + std::to_string(port) + "\r\n" + type, taskState, 200,
         success("COMPLETED", 1)},
        {"the address without the port", "Host: 127.0.0.1\r\n" + type, taskState, 200, success("COMPLETED", 1)},
        {"params nested to the bound", here + type,
         R"({"jsonrpc":"2.0","method":"robot_status_task_req","params":)" + nested(127) + R"(,"id":4})", 200,
         failure(-32602, 4)},
        {"a batch of 16 calls", here + type, batch(taskState, 16), 200,
         json(std::vector<json>(16, success("COMPLETED", 1)))},
    };
    for (const Hostile& c : served) {
        SCOPED_TRACE(c.what);
        const RawAnswer answer = rawPost(port, c.headers, c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(withoutMessages(json::parse(answer.body, nullptr, false)), c.answer);
    }
}

// A TCP connection to the endpoint that sends `bytes` and then nothing.
class SilentClient {
public:
    SilentClient(int port, const std::string& bytes)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        // connected_ stays false when connect fails, and stillOpen then reports false.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        // Sent once; after this the client sends nothing unless trickle is called.
        if (connected_ && !bytes.empty()) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    ~SilentClient() { ::close(fd_); }

    // One more byte, so the endpoint's wait for the rest starts again.
    void trickle() const { ::send(fd_, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT); }
    SilentClient(const SilentClient&) = delete;
    SilentClient& operator=(const SilentClient&) = delete;

    // The endpoint has not given up on this connection yet.
    bool stillOpen() const
    {
        char byte;
        // A non-blocking peek: EAGAIN means no data and no close yet. Anything else counts as
        // given up: 0 for a close, an error, or bytes the endpoint sent.
        return connected_ && ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST_F(Endpoint, SlowAndSilentClientsHoldUpNoOtherCall)
{
    // Guards `slow`, which the main thread grows while the dribble thread walks it.
    std::mutex mutex;
    std::vector<std::unique_ptr<SilentClient>> silent, slow;
    std::atomic<bool> done{false};
    // The slow clients send a byte of their body every so often, never all of it.
    std::thread dribble([&] {
        // One byte per slow client every 100 ms. Their announced 1000-byte bodies would take about
        // 100 s to finish, far longer than the test.
        while (!done) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (const auto& client : slow) client->trickle();
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    // Opened one by one with a call after each: the library listens with a
    // small backlog, and a burst of connects would wait on that instead.
    for (int i = 0; i < 12; ++i) {
        // A silent client connects and sends nothing.
        silent.push_back(std::make_unique<SilentClient>(bridge->getServicePort(), ""));
        // A slow client sends a complete head announcing 1000 bytes, then only "{".
        auto client = std::make_unique<SilentClient>(
            bridge->getServicePort(), "POST /jsonrpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                      "Content-Length: 1000\r\n\r\n{");
        {
            std::lock_guard<std::mutex> lock(mutex);
            slow.push_back(std::move(client));
        }
        // After each new pair of stalled connections, a fresh call must still be answered.
        EXPECT_EQ(call(R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":1})"), success("COMPLETED", 1));
    }
    done = true;
    // The dribble thread is joined before the vectors it reads are destroyed at the end of the
    // test.
    dribble.join();
    // Answered while every slow client still held a connection waiting for its body.
    for (const auto& client : slow) EXPECT_TRUE(client->stillOpen());
}

// `request` written as it stands, then the answer's status and body once the
// endpoint closes (status 0 when no answer came); whatever of the request
// the endpoint no longer takes is not sent.
RawAnswer rawRequest(int port, const std::string& request)
{
    // Same as rawPost, but the whole request is given as it stands, with no Content-Length added.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    const timeval limit{15, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        // Sent beside the reading: the answer may come before all is sent.
        std::thread sender([&] {
            for (std::size_t sent = 0; sent < request.size();) {
                // Loops because send may take only part of a large request. It stops at the first
                // error or zero.
                const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
        });
        char buffer[4096];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
        ::shutdown(fd, SHUT_RDWR);
        sender.join();
    }
    ::close(fd);
    RawAnswer result;
    if (answer.compare(0, 9, "HTTP/1.1 ") == 0) result.status = std::atoi(answer.c_str() + 9);
    const std::size_t bodyAt = answer.find("\r\n\r\n");
    if (bodyAt != std::string::npos) result.body = answer.substr(bodyAt + 4);
    return result;
}

// `body` in chunks of at most `size` bytes.
std::string chunked(const std::string& body, std::size_t size)
{
    std::string text;
    for (std::size_t at = 0; at < body.size(); at += size) {
        const std::string piece = body.substr(at, size);
        char length[32];
        // Each piece is preceded by its length in hex and CRLF. A 7-byte piece gets "7\r\n" and a
        // 65536-byte piece gets "10000\r\n".
        std::snprintf(length, sizeof length, "%zx\r\n", piece.size());
        text += length + piece + "\r\n";
    }
    // The zero-length chunk and blank line end the body.
    return text + "0\r\n\r\n";
}

// A chunked body is held to the same bound as one of announced length, and
// a request that announces its body both ways is refused unread, with the
// connection: the request smuggled behind it never runs.
TEST_F(Endpoint, BoundsChunkedBodiesAndRefusesTwoLengths)
{
    const int port = bridge->getServicePort();
    const std::string head = "POST /jsonrpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    const std::string taskState = R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":1})";
    const std::string goTarget =
        R"({"jsonrpc":"2.0","method":"robot_task_gotarget_req","params":["LM1",0,0,0,0,""],"id":2})";
    const std::string goTargetRequest = head + "Content-Length: " + std::to_string(goTarget.size()) + "\r\n\r\n" +
                                        goTarget;

    // The 58-byte call is sent in 7-byte chunks and must be reassembled and served.
    RawAnswer answer = rawRequest(port, head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                                            chunked(taskState, 7));
    EXPECT_EQ(answer.status, 200) << "a chunked call is served";
    EXPECT_EQ(json::parse(answer.body, nullptr, false), success("COMPLETED", 1));

    // Decodes to exactly kMaxBody bytes, which is still served.
    const std::string justUnder = taskState + std::string(kMaxBody - taskState.size(), ' ');
    answer = rawRequest(port, head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                                  chunked(justUnder, 64 * 1024));
    EXPECT_EQ(answer.status, 200) << "up to the bound";

    // Eight times the bound, then the smuggled call.
    answer = rawRequest(port, head + "Transfer-Encoding: chunked\r\n\r\n" +
                                  chunked(taskState + std::string(8 * kMaxBody, ' '), 64 * 1024) + goTargetRequest);
    EXPECT_EQ(answer.status, 413);

    const std::string chunkedGoTarget = chunked(goTarget, 1024);
    // Three ways to announce a body twice: Content-Length first or last beside a chunked coding,
    // and Content-Length beside another coding.
    const std::vector<std::string> bothLengths = {
        "Content-Length: " + std::to_string(chunkedGoTarget.size()) + "\r\nTransfer-Encoding: chunked\r\n",
        "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n", "Content-Length: 4\r\nTransfer-Encoding: gzip\r\n"};
    for (const std::string& lengths : bothLengths) {
        SCOPED_TRACE(lengths);
        answer = rawRequest(port, head + lengths + "\r\n" + chunkedGoTarget + goTargetRequest);
        EXPECT_EQ(answer.status, 400);
        // No second status line follows the 400 in the body, so the pipelined request behind it
        // got no answer.
        EXPECT_EQ(answer.body.find("HTTP/1.1"), std::string::npos) << "one answer, and the connection closed";
    }
    EXPECT_EQ(bodiesOf(kGoTarget), std::vector<std::string>{}) << "no refused or smuggled call reached the vehicle";
    EXPECT_EQ(call(taskState), success("COMPLETED", 1)) << "still serving";
}

// A connection whose request head trickles in is dropped within a few
// seconds, however often its bytes come.
TEST_F(Endpoint, AHeadThatDoesNotComeWholeIsDropped)
{
    // The head is never finished: the header line stays open, and each trickle only adds a space
    // to it.
    SilentClient trickling(bridge->getServicePort(), "POST /jsonrpc HTTP/1.1\r\nX-Trickle: ");
    const auto start = std::chrono::steady_clock::now();
    // Keeps trickling every 200 ms for up to 20 s, or until the endpoint drops the connection.
    while (trickling.stillOpen() && std::chrono::steady_clock::now() - start < 20s) {
        trickling.trickle();
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_FALSE(trickling.stillOpen());
    // The limit is 3 s; without one the trickle would be served for as long as it lasts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 12s);
}

// 64 clients that trickle their request heads and 64 that keep their
// connections busy with calls hold up no other call: the endpoint's
// workers serve whole requests, one at a time per connection.
TEST_F(Endpoint, TricklingAndBusyClientsHoldUpNoOtherCall)
{
    const int port = bridge->getServicePort();
    const std::string taskState = R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":1})";
    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    std::atomic<int> busyCalls{0};
    for (int i = 0; i < 64; ++i) {
        // 64 keep-alive clients each send calls back to back until done.
        busy.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            while (!done)
                if (client.Post("/jsonrpc", taskState, "application/json")) ++busyCalls;
        });
    }
    // All there before the first call, each sending a byte of its head every 50 ms.
    std::vector<std::unique_ptr<SilentClient>> trickling;
    // Trickling clients whose heads never end.
    for (int i = 0; i < 64; ++i)
        trickling.push_back(std::make_unique<SilentClient>(port, "POST /jsonrpc HTTP/1.1\r\nX-Trickle: "));
    std::thread trickle([&] {
        while (!done) {
            for (const auto& client : trickling) client->trickle();
            std::this_thread::sleep_for(50ms);
        }
    });
    // Waits for 256 answered calls, four per busy client on average, so the load is running before
    // anything is timed.
    EXPECT_TRUE(pollUntilBusy(busyCalls, 64 * 4));

    std::chrono::milliseconds longest{0};
    for (int i = 0; i < 20; ++i) {
        httplib::Client fresh("127.0.0.1", port);
        const auto start = std::chrono::steady_clock::now();
        const auto result = fresh.Post("/jsonrpc", taskState, "application/json");
        // Records the slowest of the 20 calls made on fresh connections.
        longest = std::max(
            longest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
        // No ASSERT: the clients' threads must be joined.
        EXPECT_TRUE(result && result->status == 200);
        // Stops after a failed call, so the remaining iterations do not each wait out a timeout.
        if (!result) break;
        std::this_thread::sleep_for(100ms);
    }
    done = true;
    trickle.join();
    for (std::thread& t : busy) t.join();
    // The goal is 1 s; a held endpoint makes a call wait for a trickle's
    // whole length, here as long as the test.
    EXPECT_LT(longest, 3s);
    // The slowest time also goes into the test's report as "longest_call_ms".
    RecordProperty("longest_call_ms", static_cast<int>(longest.count()));
}

TEST(EndpointPort, ASecondBridgeOnAPortInUseLogsOnceAndWorksWithoutAnEndpoint)
{
    auto first = std::make_shared<JsonrpcServer>(0);
    ASSERT_GT(first->getServicePort(), 0);

    ::testing::internal::CaptureStderr();
    // Asks for the port the first bridge already holds. The bridge must report port 0 and log one
    // line to stderr instead of throwing.
    auto second = std::make_shared<JsonrpcServer>(first->getServicePort());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(second->getServicePort(), 0);
    EXPECT_EQ(log, "JsonrpcServer: cannot serve JSON-RPC on 127.0.0.1:" + std::to_string(first->getServicePort()) +
                       " (Address already in use); robot scripts cannot reach this bridge\n");

    // The rest of the second bridge works.
    second->configSafeDetect(true, 1.0, 2.0);
    EXPECT_EQ(second->getSlowDist(), 2.0);
    EXPECT_NE(second->getKivoagvStatus(), nullptr);

    // The first still serves its own settings, not the second's.
    httplib::Client http("127.0.0.1", first->getServicePort());
    // A call to the first bridge's endpoint changes only the first bridge: its slow distance
    // becomes 0.75, while the second keeps 2.0.
    const auto result = http.Post("/jsonrpc",
                                  R"({"jsonrpc":"2.0","method":"configSafeDetect",)"
                                  R"("params":["true","0.25","0.75"],"id":1})",
                                  "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(first->getSlowDist(), 0.75);
    EXPECT_EQ(second->getSlowDist(), 2.0);
}

TEST(EndpointPort, ParallelBridgesOnPortZeroEachGetTheirOwnPort)
{
    std::vector<std::shared_ptr<JsonrpcServer>> bridges;
    // Four bridges created one after another, each on port 0.
    for (int i = 0; i < 4; ++i) bridges.push_back(std::make_shared<JsonrpcServer>(0));
    for (std::size_t i = 0; i < bridges.size(); ++i) {
        EXPECT_GT(bridges[i]->getServicePort(), 0);
        // Every pair is compared, so no two bridges share a port.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(bridges[i]->getServicePort(), bridges[j]->getServicePort());
    }
}

} // namespace
