/*
 * Prepares text for the robot script: quoted wraps any bytes in one Lua double-quoted literal, and
 * limitArgument passes a stored limit through unquoted only when a grammar check and a parse both
 * accept it, and gives kNotSet otherwise.
 */
#include "logic/script_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace script_text {

std::string quoted(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Control bytes with no short escape, and DEL, become a backslash and three decimal
            // digits: byte 0x1b gives \027, so a "5" after it stays a character of its own.
            if (byte < 0x20 || byte == 0x7f) {
                // Always three digits, so a digit that follows stays outside the escape.
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(byte));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

namespace {

// The cast keeps bytes above 0x7f, as in UTF-8 text, from reaching isdigit as negative values.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// -?(digits[.digits*]|.digits)([eE][+-]?digits)?: a number Lua reads as one token.
bool isDecimalNumber(const std::string& text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto digits = [&] {
        const std::size_t start = i;
        while (i < n && isDigit(text[i])) ++i;
        return i - start;
    };
    if (i < n && text[i] == '-') ++i;
    std::size_t mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // Text with no digit on either side of the point, such as "", "-", "." or "e5", is no number.
    if (mantissa == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

} // namespace

std::string limitArgument(const std::string& stored)
{
    if (!isDecimalNumber(stored)) return kNotSet;
    double value = 0;
    const auto result = std::from_chars(stored.data(), stored.data() + stored.size(), value);
    // The grammar admits exponents such as "1e999", which overflow a double and fail here.
    if (result.ec != std::errc() || !std::isfinite(value)) return kNotSet;
    return stored;
}

} // namespace script_text
