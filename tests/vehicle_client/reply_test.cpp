/*
 * Drives the helpers that turn a controller's JSON reply into a status code or a record. A table
 * first feeds replies straight to reply::code, reply::requiredCode and reply::record. Each row
 * gives either the value to return or the json exception to throw, plus the exact text the helper
 * must log. The same patterns are then run end to end: request:: helpers work through a
 * SocketClient talking to a FakeController. The fixture scripts noise frames and a failing reply
 * before it connects, so both are in place when a request goes out.
 */
#include <vehicle_client/testing/io_time_limit.h>
#include <vehicle_client/vehicle_api.h>

#include "fake_controller.h"
#include "reply.h"
#include "request.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using nlohmann::json;
using namespace std::chrono_literals;
namespace status = vehicle_api::status;

namespace {

// A stand-in record: the patterns need only ret_code and from_json.
struct Probe {
    // The record helper reports failure through this member as -1 (see the table). A 0 here comes
    // from a reply that was read.
    int ret_code = 0;
    // Kept when the reply has no name, which RecordKeepsDefaultsForAbsentKeys checks.
    std::string name = "default";
};
// Reads only the members that are present, so absent keys keep their defaults. A present member of
// the wrong type makes get_to throw json::type_error, which the "wrongly typed member" row
// expects.
void from_json(const json& j, Probe& p)
{
    if (j.contains("ret_code")) j.at("ret_code").get_to(p.ret_code);
    if (j.contains("name")) j.at("name").get_to(p.name);
}

// The exact line, line end included, that each helper logs for ret_code -1 under this label.
const char* const kFail = "AGVControl status_loc 失败！报头错误，无法解析!\n";

enum class Outcome { Value, TypeError, OutOfRange };

// One table row holds a label for SCOPED_TRACE, the helper under test, its reply, whether it
// returns or throws, the value it returns and the full log text. The log text is checked even when
// the helper throws.
struct Case {
    const char* what;
    std::function<int(std::ostream&, json&)> pattern;
    json reply;
    Outcome outcome;
    int result;
    std::string logText;
};

// Binds the label. The fallback is what code returns when the reply has no ret_code member, and
// that includes null and array replies.
int code(std::ostream& log, json& r, int fallback) { return reply::code(log, r, "AGVControl status_loc", fallback); }
int required(std::ostream& log, json& r) { return reply::requiredCode(log, r, "AGVControl status_loc"); }
// The record pattern, seen through the ret_code of the record it gives.
int record(std::ostream& log, json& r)
{
    // record hands back a Probe even on failure. Its ret_code carries the outcome: -1 for a
    // missing, -1, non-zero or string code, as the table shows.
    const Probe p = reply::record<Probe>(log, r, "AGVControl status_loc", "robot_status_loc_req");
    return p.ret_code;
}

TEST(ReplyPatterns, Table)
{
    using std::placeholders::_1;
    using std::placeholders::_2;
    // Three different fallbacks show that a no-code result comes from the argument and not from a
    // fixed constant.
    auto codeMinus1 = std::bind(code, _1, _2, -1);
    auto code0 = std::bind(code, _1, _2, 0);
    auto code3051 = std::bind(code, _1, _2, -3051);
    const auto repeated = [](const std::string& text, int count) {
        std::string all;
        for (int i = 0; i < count; ++i) all += text;
        return all;
    };
    // Two bytes a character, after a 19-byte start: byte 4096 is inside one.
    const std::string longText = repeated("é", 3000);
    // The last row's cut, traced: 19 bytes come before the string's content and each é takes two
    // bytes. After 2038 of them the dump is 19 + 4076 = 4095 bytes long, and the next é would
    // straddle the 4096-byte mark. So 2038 are kept and "..." follows. The name prefix is not
    // counted.
    const std::vector<Case> cases = {
        {"code: no ret_code gives the fallback -1", codeMinus1, json{{"x", 1}}, Outcome::Value, -1, ""},
        {"code: no ret_code gives the fallback 0", code0, json::object(), Outcome::Value, 0, ""},
        {"code: null reply gives the fallback", code3051, json(), Outcome::Value, -3051, ""},
        {"code: array reply has no member", code0, json::array({1}), Outcome::Value, 0, ""},
        {"code: -1 logs", code0, json{{"ret_code", -1}}, Outcome::Value, -1, kFail},
        {"code: -1.0 is -1", code0, json{{"ret_code", -1.0}}, Outcome::Value, -1, kFail},
        {"code: other codes pass through", codeMinus1, json{{"ret_code", 40020}}, Outcome::Value, 40020, ""},
        {"code: floating code is truncated", codeMinus1, json{{"ret_code", 2.9}}, Outcome::Value, 2, ""},
        {"code: bool code converts", codeMinus1, json{{"ret_code", true}}, Outcome::Value, 1, ""},
        {"code: string code raises", codeMinus1, json{{"ret_code", "-1"}}, Outcome::TypeError, 0, ""},
        {"code: null code raises", codeMinus1, json{{"ret_code", nullptr}}, Outcome::TypeError, 0, ""},
        {"code: floating code beyond int raises", codeMinus1, json{{"ret_code", 1e20}}, Outcome::OutOfRange, 0, ""},
        {"required: floating code beyond int raises", required, json{{"ret_code", -3e9}}, Outcome::OutOfRange, 0, ""},
        {"required: code is returned", required, json{{"ret_code", 3}}, Outcome::Value, 3, ""},
        {"required: -1 logs", required, json{{"ret_code", -1}}, Outcome::Value, -1, kFail},
        {"required: missing code raises", required, json::object(), Outcome::TypeError, 0, ""},
        {"required: null reply raises", required, json(), Outcome::TypeError, 0, ""},
        {"record: no ret_code", record, json{{"name", "x"}}, Outcome::Value, -1, ""},
        {"record: null reply", record, json(), Outcome::Value, -1, ""},
        {"record: -1 logs", record, json{{"ret_code", -1}}, Outcome::Value, -1, kFail},
        {"record: 0 reads the record", record, json{{"ret_code", 0}}, Outcome::Value, 0, ""},
        {"record: 0.0 reads the record", record, json{{"ret_code", 0.0}}, Outcome::Value, 0, ""},
        {"record: other code logs name and dump, no line end", record, json{{"ret_code", 2}, {"b", 1}}, Outcome::Value,
         -1, R"(robot_status_loc_req{"b":1,"ret_code":2})"},
        {"record: string code is unexpected", record, json{{"ret_code", "0"}}, Outcome::Value, -1,
         R"(robot_status_loc_req{"ret_code":"0"})"},
        {"record: wrongly typed member raises", record, json{{"ret_code", 0}, {"name", 5}}, Outcome::TypeError, 0, ""},
        {"record: a dump past 4096 bytes is cut before the character the cut would split", record,
         json{{"ret_code", 2}, {"s", longText}}, Outcome::Value, -1,
         R"(robot_status_loc_req{"ret_code":2,"s":")" + repeated("é", 2038) + "..."},
    };
    // Each row gets a fresh log and a fresh copy of its reply, because the helpers take the reply
    // by non-const reference. Without this, one row's output would carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream log;
        json r = c.reply;
        if (c.outcome == Outcome::TypeError) {
            EXPECT_THROW(c.pattern(log, r), json::type_error);
        } else if (c.outcome == Outcome::OutOfRange) {
            EXPECT_THROW(c.pattern(log, r), json::out_of_range);
        } else {
            EXPECT_EQ(c.pattern(log, r), c.result);
        }
        // Rows that throw expect an empty log, so a helper that raises must not have written a
        // line first.
        EXPECT_EQ(log.str(), c.logText);
    }
}

TEST(ReplyPatterns, RecordKeepsDefaultsForAbsentKeys)
{
    std::ostringstream log;
    // With ret_code 0 and no name member, the record keeps Probe's own default name.
    const Probe p = reply::record<Probe>(log, json{{"ret_code", 0}}, "l", "n");
    EXPECT_EQ(p.ret_code, 0);
    EXPECT_EQ(p.name, "default");
    // Non-ASCII member text passes through unchanged.
    const Probe q = reply::record<Probe>(log, json{{"ret_code", 0}, {"name", "站点"}}, "l", "n");
    EXPECT_EQ(q.name, "站点");
}

TEST(ReplyPatterns, CheckLines)
{
    std::ostringstream log;
    // check logs the command line and then a success line with the compact dump, whatever the code
    // is: even -1 reads as succeeded.
    reply::check(log, 1500, json{{"ret_code", -1}});
    EXPECT_EQ(log.str(), "AGVStatus  status_check command = 1500\nSucceed! response_json:{\"ret_code\":-1}\n");

    std::ostringstream failed;
    json r = {{"ret_code", -1}};
    // checkCode writes the same command line, then the labelled failure line for -1, and returns
    // the code.
    EXPECT_EQ(reply::checkCode(failed, 1760, r, "AGVControl status_gnsscheck"), -1);
    EXPECT_EQ(failed.str(),
              "AGVStatus  status_check command = 1760\nAGVControl status_gnsscheck 失败！报头错误，无法解析!\n");

    std::ostringstream ok;
    json good = {{"ret_code", 0}};
    EXPECT_EQ(reply::checkCode(ok, 1760, good, "AGVControl status_gnsscheck"), 0);
    EXPECT_EQ(ok.str(), "AGVStatus  status_check command = 1760\nSucceed! response_json:{\"ret_code\":0}\n");

    json none = json::object();
    std::ostringstream missing;
    // checkCode needs ret_code: an empty object throws json::type_error.
    EXPECT_THROW(reply::checkCode(missing, 1760, none, "x"), json::type_error);
}

// The patterns end to end: a controller that sends five frames of other types
// leaves the reply null.
class RequestOverTheWire : public ::testing::Test {
protected:
    // Five frames of another type are scripted as kLoc's answer, which is enough for the client to
    // give up and leave the reply null. kRun answers with ret_code -1. Connecting comes last so
    // both scripts are in place before any request.
    RequestOverTheWire()
    {
        client.setLogger(&log);
        std::vector<fake::Send> noise(5, fake::frame(vehicle_api::push::kFrame, "{}"));
        controller.on(status::kLoc, noise);
        controller.reply(status::kRun, R"({"ret_code":-1})");
        EXPECT_EQ(client.connect(controller.address()), 0);
    }

    // A short I/O limit keeps a test from hanging if no reply comes.
    vehicle_client::testing::ScopedIoTimeLimit limit{500ms};
    fake::FakeController controller{{fake::kStatusPort}};
    SocketClient client{fake::kStatusPort};
    std::ostringstream log;
};

TEST_F(RequestOverTheWire, FiveForeignFramesGiveEachPatternsNoReplyResult)
{
    // Each helper turns the null reply into its own no-reply result: codeRequest its fallback,
    // recordRequest a record with ret_code -1, and requiredCodeRequest a type_error. None of them
    // logs, and the connection stays up.
    EXPECT_EQ(request::codeRequest(client, status::kLoc, request::kNoArguments, "AGVControl status_loc", -3051), -3051);
    EXPECT_EQ(request::recordRequest<Probe>(client, status::kLoc, request::kNoArguments, "AGVControl status_loc",
                                            "robot_status_loc_req")
                  .ret_code,
              -1);
    EXPECT_THROW(request::requiredCodeRequest(client, status::kLoc, request::kNoArguments, "AGVControl status_loc"),
                 json::type_error);
    EXPECT_EQ(log.str(), "");
    EXPECT_TRUE(client.hasConnected());
}

TEST_F(RequestOverTheWire, NoArgumentsIsTheEmptyObjectAndFailureIsLogged)
{
    // The -1 reply writes the failure line under this label, and the request body sent for
    // kNoArguments is {}.
    EXPECT_EQ(request::codeRequest(client, status::kRun, request::kNoArguments, "AGVControl status_run", 0), -1);
    EXPECT_EQ(log.str(), "AGVControl status_run 失败！报头错误，无法解析!\n");
    ASSERT_TRUE(controller.waitReceived(1));
    EXPECT_EQ(controller.received()[0].body, "{}");
}

TEST(RequestNotConnected, RaisesAndLogsNothing)
{
    // Never connected: the request helper lets the client's runtime_error through before anything
    // is logged.
    SocketClient client(fake::kStatusPort);
    std::ostringstream log;
    client.setLogger(&log);
    EXPECT_THROW(request::codeRequest(client, status::kRun, request::kNoArguments, "AGVControl status_run", -1),
                 std::runtime_error);
    EXPECT_EQ(log.str(), "");
}

} // namespace
