// One HTTP request to the JSON-RPC endpoint without its socket: the head
// through the header checks (watched for an Origin line as the server does),
// the body through the protocol with stand-ins for the methods scripts call.
// Input: a request as sent, head and body split at the first empty line (no
// empty line: all of it is the body). A sanitizer finding, an escaped
// exception or a broken rule below ends the run.
#include "jsonrpc_protocol.h"
#include "request_guard.h"

#include <vehicle_client/records/json_depth.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

void require(bool rule)
{
    if (!rule) std::abort();
}

// Header lines as the HTTP library reads them: after the request line, each
// line ending in CRLF up to an empty one; the name up to the colon, the value
// without blanks around it; a line with an empty value is dropped.
httplib::Headers headerLines(std::string_view head)
{
    httplib::Headers headers;
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos) {
        at += 2;
        const std::size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos || end == at) break;
        std::string_view line = head.substr(at, end - at);
        at = end;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (!value.empty()) headers.emplace(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

std::size_t calls = 0;

// The bridge's methods with their parameter rules; in place of the vehicle
// each walks its params as a method may (copy, dump, compare), which the
// depth bound must keep safe, and the task state fails as it does with no
// vehicle connected.
const jsonrpc::Methods& standIns()
{
    static const jsonrpc::Methods methods = {
        {"robot_task_gotarget_req",
         [](const json& params) -> json {
             ++calls;
             const json& p = jsonrpc::positional(params, 6);
             if (!p[0].is_string() || !p[5].is_string()) throw jsonrpc::InvalidParams("id and method are texts");
             for (std::size_t i = 1; i <= 4; ++i)
                 if (!p[i].is_number()) throw jsonrpc::InvalidParams("limits are numbers");
             return json(p).dump().size();
         }},
        {"robot_status_task_req",
         [](const json& params) -> json {
             ++calls;
             jsonrpc::positional(params, 0);
             throw std::runtime_error("SocketClient client has not logined");
         }},
        {"configSafeDetect",
         [](const json& params) -> json {
             ++calls;
             const json& p = jsonrpc::positional(params, 3);
             for (const json& value : p)
                 if (!value.is_string()) throw jsonrpc::InvalidParams("three texts");
             return json(params) == params ? 0 : 1;
         }},
    };
    return methods;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\r\n\r\n");
    const std::string_view head = split == std::string_view::npos ? std::string_view() : input.substr(0, split + 4);
    const std::string body(split == std::string_view::npos ? input : input.substr(split + 4));

    request_guard::HeadWatch watch;
    watch.feed(head.data(), head.size());
    httplib::Headers headers = headerLines(head);
    if (watch.originLine() && headers.count("Origin") == 0) headers.emplace("Origin", "");
    const int refusal = request_guard::refusal(headers);
    require(refusal == 0 || refusal == 403 || refusal == 415);
    if (headers.count("Origin") != 0) require(refusal == 403);

    calls = 0;
    const auto answer = jsonrpc::answer(body, standIns());
    require(calls <= jsonrpc::kMaxBatch);
    if (json_depth::tooDeep(body)) require(calls == 0 && answer.has_value());
    if (answer) {
        const json parsed = json::parse(*answer, nullptr, false);
        require(parsed.is_object() || (parsed.is_array() && !parsed.empty() && parsed.size() <= jsonrpc::kMaxBatch));
    }
    return 0;
}
