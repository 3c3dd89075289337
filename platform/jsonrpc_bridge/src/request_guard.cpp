/*
 * Decides from the form of an HTTP request alone whether the endpoint serves it. refusal applies
 * its checks in a fixed order, Origin first, then a single loopback Host, then a JSON content
 * type, so 403 wins over 415. HeadWatch runs alongside the reading of the raw request head and
 * catches an Origin line that the parsed header map would lose; its state carries over between
 * feed calls, so a head split across several reads is still scanned correctly.
 */
#include "request_guard.h"

#include <cctype>
#include <iterator>

namespace request_guard {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Casting to unsigned char keeps tolower defined for bytes above 127.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool jsonContentType(const httplib::Headers& headers)
{
    const auto found = headers.find("Content-Type");
    if (found == headers.end()) return false;
    const std::string_view type = found->second;
    const std::string_view json = "application/json";
    // Accepts "application/json" alone or followed by parameters, such as "application/json;
    // charset=utf-8"; "application/jsonx", "text/json" and "Application/JSON" are refused, since
    // the match is case-sensitive.
    return type.substr(0, json.size()) == json && (type.size() == json.size() || type[json.size()] == ';');
}

} // namespace

bool loopbackHost(std::string_view host)
{
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5) return false;
        for (const char c : port)
            if (c < '0' || c > '9') return false;
        host = host.substr(0, colon);
    }
    return host == "127.0.0.1" || equalsIgnoringCase(host, "localhost");
}

int refusal(const httplib::Headers& headers)
{
    // A browser's request carries an Origin; a JSON content type cannot be
    // sent cross-origin without a preflight.
    if (headers.count("Origin") != 0) return 403;
    const auto host = headers.equal_range("Host");
    // No Host header, or two of them, refuses the request just like a foreign host does.
    if (host.first == host.second || std::next(host.first) != host.second || !loopbackHost(host.first->second))
        return 403;
    // Checked last, so a request with a bad host and a bad content type gets 403.
    if (!jsonContentType(headers)) return 415;
    return 0;
}

void HeadWatch::feed(const char* data, std::size_t size)
{
    static constexpr std::string_view kName = "origin:";
    for (std::size_t i = 0; i < size && !ended_; ++i) {
        const char c = data[i];
        if (c == '\n') {
            // The library ends the head at a line of "\r\n" alone.
            ended_ = column_ == 1 && firstIsCr_;
            column_ = 0;
            // Each new line starts matching "origin:" afresh.
            nameMatches_ = true;
            continue;
        }
        if (column_ == 0) firstIsCr_ = c == '\r';
        if (nameMatches_ && column_ < kName.size()) {
            // Compared case-insensitively one byte per column, so "ORIGIN:" matches but "Origin :"
            // with a space does not.
            nameMatches_ = std::tolower(static_cast<unsigned char>(c)) == kName[column_];
            if (nameMatches_ && column_ + 1 == kName.size()) origin_ = true;
        }
        ++column_;
    }
}

} // namespace request_guard
