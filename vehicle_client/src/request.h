#pragma once

#include "reply.h"

#include <vehicle_client/socket_client.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

// The building blocks of the request operations: one exchange with a fresh
// null reply, then one reply pattern. A group operation reads as one row of
// its table, e.g.
//   return codeRequest(*this, status::kRun, kNoArguments, "AGVControl status_run", -1);
namespace request {

using nlohmann::json;

// The body of an operation without arguments: the empty object "{}". Note
// that a bare `{}` argument would build a JSON null instead.
extern const json kNoArguments;

// One exchange; the reply stays null when no reply frame came.
json exchange(SocketClient& client, std::uint16_t type, const json& body);

inline int codeRequest(SocketClient& client, std::uint16_t type, const json& body, std::string_view label, int fallback)
{
    return reply::code(*client.logger(), exchange(client, type, body), label, fallback);
}

// The config group's code reply: fallback 0, label and dump line under the
// operation's own name.
inline int loggedCodeRequest(SocketClient& client, std::uint16_t type, const json& body, std::string_view name)
{
    return reply::loggedCode(*client.logger(), exchange(client, type, body), name);
}

inline int requiredCodeRequest(SocketClient& client, std::uint16_t type, const json& body, std::string_view label)
{
    json answer = exchange(client, type, body);
    return reply::requiredCode(*client.logger(), answer, label);
}

// `name` is the operation's own name, written before the dump of a reply
// with an unexpected code.
template <class Record>
Record recordRequest(SocketClient& client, std::uint16_t type, const json& body, std::string_view label,
                     std::string_view name)
{
    return reply::record<Record>(*client.logger(), exchange(client, type, body), label, name);
}

// Check reply: both check lines, then a fixed 0 or the reply's "ret_code"
// (required: its absence raises the JSON library's type error).
enum class CheckResult { Zero, Code };

inline int checkRequest(SocketClient& client, std::uint16_t type, const json& body, CheckResult result)
{
    json answer = exchange(client, type, body);
    reply::check(*client.logger(), type, answer);
    return result == CheckResult::Zero ? 0 : reply::toInt(answer["ret_code"]);
}

// Check reply with the -1 test (failure line in place of the second check line).
inline int checkCodeRequest(SocketClient& client, std::uint16_t type, const json& body, std::string_view label)
{
    json answer = exchange(client, type, body);
    return reply::checkCode(*client.logger(), type, answer, label);
}

} // namespace request
