#pragma once

#include <vehicle_client/testing/io_time_limit.h>

#include "fake_controller.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// One table per request group, run against the fake controller: each row
// names a call, the message type and exact body the controller must
// receive, what it answers, and the result and log text expected. Types are
// written out, not taken from vehicle_api.h: these tables are what it is
// held to.
namespace group_table {

using nlohmann::json;
using namespace std::chrono_literals;

// What a row expects when the call raises instead of returning.
inline const std::string kTypeError = "raises json::type_error";
inline const std::string kParseError = "raises json::parse_error";

// The empty object: the body of an operation without arguments, and a reply
// without "ret_code".
inline const std::string kNone = "{}";
inline const std::string kFailure = R"({"ret_code":-1})";

inline std::string failed(const std::string& label) { return label + " 失败！报头错误，无法解析!\n"; }

// A reply whose member "x" nests `depth` arrays, after `members` ("" or
// members with their trailing comma). Reading it whole would recurse as deep.
inline std::string nestedReply(const std::string& members, std::size_t depth = 100000)
{
    return "{" + members + "\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}
// The log line of a reply refused for its depth, raised as a parse error.
inline std::string refusedTooDeep(int requestType)
{
    return "SocketClient reply " + std::to_string(requestType + 10000) + " refused: nested deeper than 128 levels\n";
}

// A reply row whose controller sends five frames of another type, so the
// exchange ends with no reply at all.
inline const std::optional<std::string> kNoReply = std::nullopt;

// A row that must not reach the controller.
inline constexpr std::uint16_t kNothingSent = 0;

inline std::string text(int value) { return std::to_string(value); }
inline std::string text(const std::string& value) { return '"' + value + '"'; }

// The call of an operation without arguments, its result rendered by the
// text() overload for its type (found by argument-dependent lookup for the
// records).
template <class Group, class Result>
std::function<std::string(Group&)> call(Result (Group::*operation)())
{
    return [operation](Group& group) { return text((group.*operation)()); };
}

template <class Group>
struct Row {
    const char* what;
    std::function<std::string(Group&)> call; // the result, rendered as text
    std::uint16_t type;
    std::string body;
    std::optional<std::string> reply;
    std::string result;
    std::string log;
};

// The group object connected to a fake controller on the group's own port.
template <class Group>
class GroupTable : public ::testing::Test {
protected:
    GroupTable()
    {
        group.setLogger(&log);
        EXPECT_EQ(group.connect(controller.address()), 0);
    }

    void run(const std::vector<Row<Group>>& rows)
    {
        for (const Row<Group>& row : rows) {
            SCOPED_TRACE(row.what);
            log.str("");
            controller.clearReceived();
            if (row.type != kNothingSent) {
                const auto replyType = static_cast<std::uint16_t>(row.type + 10000);
                if (row.reply)
                    controller.on(row.type, {fake::frame(replyType, *row.reply)});
                else
                    controller.on(row.type, std::vector<fake::Send>(5, fake::frame(replyType + 1, "{}")));
            }

            EXPECT_EQ(outcome(row), row.result);
            EXPECT_EQ(log.str(), row.log);

            const std::vector<fake::Received> received = controller.received();
            if (row.type == kNothingSent) {
                EXPECT_TRUE(received.empty());
                continue;
            }
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0].header.type, row.type);
            EXPECT_EQ(received[0].body, row.body);
            ASSERT_TRUE(group.hasConnected());
        }
    }

    // A silent controller must not hold a failing row for the full 10 s.
    vehicle_client::testing::ScopedIoTimeLimit limit{2s};
    Group group;
    fake::FakeController controller{{static_cast<std::uint16_t>(group.port())}};
    std::ostringstream log;

private:
    std::string outcome(const Row<Group>& row)
    {
        try {
            return row.call(group);
        } catch (const json::type_error&) {
            return kTypeError;
        } catch (const json::parse_error&) {
            return kParseError;
        } catch (const std::runtime_error& error) {
            return std::string("raises ") + error.what();
        }
    }
};

// The operations of a group, called on a client that never connected: each
// raises "has not logined" and neither writes nor sends anything.
template <class Group>
void expectEachRaisesNotLogined(const std::vector<std::function<std::string(Group&)>>& calls)
{
    Group group;
    std::ostringstream log;
    group.setLogger(&log);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        try {
            calls[i](group);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "SocketClient client has not logined");
        }
    }
    EXPECT_EQ(log.str(), "");
}

} // namespace group_table
