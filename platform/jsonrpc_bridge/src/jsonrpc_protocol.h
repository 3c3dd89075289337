#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

// JSON-RPC 2.0 without the transport: one request body in, the response body
// out. Batches are served (an array of requests gives an array of the
// responses that are due, in request order); notifications (no "id") are run
// and answered by nothing.
namespace jsonrpc {

enum ErrorCode : int {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
    // A method whose own work failed: the vehicle request raised.
    kServerError = -32000,
};

// Thrown by a method for parameters it cannot take.
class InvalidParams : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A method gets "params" as sent (null when absent) and returns the result.
// InvalidParams becomes kInvalidParams; any other exception kServerError.
using Method = std::function<nlohmann::json(const nlohmann::json& params)>;
using Methods = std::map<std::string, Method>;

// Calls in one batch, at most. Scripts make one call at a time; a batch of
// go-to-target calls would send that many navigation commands at once.
inline constexpr std::size_t kMaxBatch = 16;

// The response body for `body`, or nothing when only notifications came.
// A body nested deeper than the JSON depth bound is a parse error; a batch of
// more than kMaxBatch calls is refused whole as an invalid request; neither
// runs any method.
std::optional<std::string> answer(const std::string& body, const Methods& methods);

// Positional parameters: `params` must be an array of exactly `count`
// elements (absent params count as the empty array).
const nlohmann::json& positional(const nlohmann::json& params, std::size_t count);

} // namespace jsonrpc
