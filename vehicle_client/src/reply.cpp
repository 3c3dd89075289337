/*
 * Turns the JSON reply of one exchange into a result code and log lines. Each code pattern first
 * tests for a ret_code of -1, writes the failure line and returns -1; otherwise it converts the
 * code with toInt. The patterns differ in what a missing ret_code gives and in which extra lines
 * they write, and every dump goes through writeDump.
 */
#include "reply.h"

namespace reply {

namespace {

// A reply goes into a log line cut to this many bytes: the line is for a
// reader, and a reply with an odd code may be a whole map document.
constexpr std::size_t kMaxDumpInLine = 4096;

void writeDump(std::ostream& log, const json& reply)
{
    const std::string text = reply.dump();
    if (text.size() <= kMaxDumpInLine) {
        log << text;
        return;
    }
    // Cut before a character, never inside one.
    std::size_t cut = kMaxDumpInLine;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The loop steps back over UTF-8 continuation bytes (10xxxxxx) so the byte at cut begins a
    // character. For example, if a three-byte character starts at byte 4095, text[4096] is a
    // continuation byte, so cut becomes 4095 and 4095 bytes are written before the ellipsis.
    log.write(text.data(), static_cast<std::streamsize>(cut)) << "...";
}

} // namespace

void writeFailureLine(std::ostream& log, std::string_view label)
{
    log << label << " 失败！报头错误，无法解析!" << std::endl;
}

void writeUnexpectedCodeLine(std::ostream& log, std::string_view name, const json& reply)
{
    log << name;
    writeDump(log, reply);
    log << std::flush;
}

void writeCheckCommandLine(std::ostream& log, std::uint16_t type)
{
    log << "AGVStatus  status_check command = " << type << std::endl;
}

void writeCheckSuccessLine(std::ostream& log, const json& reply)
{
    log << "Succeed! response_json:";
    writeDump(log, reply);
    log << std::endl;
}

void writeDumpLine(std::ostream& log, std::string_view name, const json& reply)
{
    log << name << ": ";
    writeDump(log, reply);
    log << std::endl;
}

int toInt(const json& code)
{
    int value = 0;
    json_fields::convert(code, value);
    return value;
}

bool isFailure(const json& reply) { return reply.contains("ret_code") && reply.at("ret_code") == -1; }

int code(std::ostream& log, const json& reply, std::string_view label, int fallback)
{
    // A reply without ret_code, such as the null left when no reply frame came, returns the
    // caller's fallback and logs nothing.
    if (!reply.contains("ret_code")) return fallback;
    if (isFailure(reply)) {
        writeFailureLine(log, label);
        return -1;
    }
    return toInt(reply.at("ret_code"));
}

int loggedCode(std::ostream& log, const json& reply, std::string_view name)
{
    if (!reply.contains("ret_code")) return 0;
    if (isFailure(reply)) {
        writeFailureLine(log, name);
        return -1;
    }
    writeDumpLine(log, name, reply);
    return toInt(reply.at("ret_code"));
}

int requiredCode(std::ostream& log, json& reply, std::string_view label)
{
    json& retCode = reply["ret_code"];
    if (retCode == -1) {
        writeFailureLine(log, label);
        return -1;
    }
    return toInt(retCode);
}

void check(std::ostream& log, std::uint16_t type, const json& reply)
{
    writeCheckCommandLine(log, type);
    writeCheckSuccessLine(log, reply);
}

int checkCode(std::ostream& log, std::uint16_t type, json& reply, std::string_view label)
{
    // The command line is written before the code is looked at, so it also appears above a failure
    // line.
    writeCheckCommandLine(log, type);
    json& retCode = reply["ret_code"];
    if (retCode == -1) {
        writeFailureLine(log, label);
        return -1;
    }
    writeCheckSuccessLine(log, reply);
    return toInt(retCode);
}

} // namespace reply
