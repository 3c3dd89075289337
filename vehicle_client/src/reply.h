#pragma once

#include <vehicle_client/records/json_fields.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <string_view>

// The reply patterns shared by every request operation. Each takes the
// reply value left by one exchange (null when no reply frame came) and the
// stream the failure lines go to.
namespace reply {

using nlohmann::json;

// A reply's dump in these lines is compact and, past 4096 bytes, cut there
// (at a character boundary) and followed by "...".

// label + " 失败！报头错误，无法解析!", with a line end.
void writeFailureLine(std::ostream& log, std::string_view label);
// The operation's name directly followed by the reply's dump, no line end.
void writeUnexpectedCodeLine(std::ostream& log, std::string_view name, const json& reply);
// "AGVStatus  status_check command = <type>" and "Succeed! response_json:<dump>".
void writeCheckCommandLine(std::ostream& log, std::uint16_t type);
void writeCheckSuccessLine(std::ostream& log, const json& reply);
// The operation's name, ": " and the reply's dump, with a line end.
void writeDumpLine(std::ostream& log, std::string_view name, const json& reply);

// A result code as an int, by the JSON library's conversion (a floating code
// is truncated, a bool gives 0 or 1, other kinds raise its type error); a
// floating code too large for an int raises too, instead of an undefined cast.
int toInt(const json& code);

// Whether the reply's "ret_code" is -1 (JSON equality: -1.0 counts, "-1" does not).
bool isFailure(const json& reply);

// Code reply: `fallback` without "ret_code"; -1 logged; otherwise the code.
int code(std::ostream& log, const json& reply, std::string_view label, int fallback);

// Logged code reply: 0 without "ret_code"; -1 logged as a failure under the
// operation's name; any other code written as a dump line, then returned
// (a code that is no number raises after its line).
int loggedCode(std::ostream& log, const json& reply, std::string_view name);

// Required-code reply: as code() but "ret_code" must be there; its absence
// raises the JSON library's type error (the access adds a null member first).
int requiredCode(std::ostream& log, json& reply, std::string_view label);

// Check reply: both check lines, whatever the reply holds.
void check(std::ostream& log, std::uint16_t type, const json& reply);

// Check reply with the -1 test: the failure line stands in for the second
// check line; otherwise the code as in requiredCode().
int checkCode(std::ostream& log, std::uint16_t type, json& reply, std::string_view label);

// Record reply: the reply read as Record when its "ret_code" is 0, else a
// default Record with ret_code -1 (-1 logged as a failure, other codes as an
// unexpected code).
template <class Record>
Record record(std::ostream& log, const json& reply, std::string_view label, std::string_view name)
{
    Record result{};
    result.ret_code = -1;
    if (!reply.contains("ret_code")) return result;
    const json& retCode = reply.at("ret_code");
    if (retCode == -1) {
        writeFailureLine(log, label);
        return result;
    }
    if (retCode == 0) return reply.get<Record>();
    writeUnexpectedCodeLine(log, name, reply);
    return result;
}

} // namespace reply
