/*
 * Turns one HTTP request body into the JSON-RPC response body, or into nothing. answer rejects
 * over-deep text before parsing, parses without exceptions, and sends a single object, or each
 * element of a batch, through call. call checks the envelope, looks up the method, runs it and
 * turns its exceptions into error objects. text serialises every reply the same way. positional is
 * the check methods use on their params, and the InvalidParams it throws comes back through call
 * as kInvalidParams.
 */
#include "jsonrpc_protocol.h"

#include <vehicle_client/records/json_depth.h>

#include <exception>

namespace jsonrpc {

namespace {

using nlohmann::json;

json error(int code, const std::string& message, const json& id)
{
    return {{"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", message}}}, {"id", id}};
}

bool validId(const json& id) { return id.is_string() || id.is_number() || id.is_null(); }

// One request object; nothing when it is a valid notification.
std::optional<json> call(const json& request, const Methods& methods)
{
    if (!request.is_object()) return error(kInvalidRequest, "Invalid Request", nullptr);
    const auto idAt = request.find("id");
    const bool notification = idAt == request.end();
    // The id echoed in error replies: null for a notification or for an id of the wrong type, so
    // {"id":[1]} is answered with "id": null.
    const json id = notification || !validId(*idAt) ? json(nullptr) : *idAt;

    const auto version = request.find("jsonrpc");
    const auto method = request.find("method");
    const auto params = request.find("params");
    // A notification whose envelope is broken still gets an Invalid Request reply, because no id
    // was found to decide otherwise: {"method":"x"} without "jsonrpc" gets an error with id null.
    if (version == request.end() || *version != "2.0" || method == request.end() || !method->is_string() ||
        (params != request.end() && !params->is_array() && !params->is_object()) || (!notification && !validId(*idAt)))
        return error(kInvalidRequest, "Invalid Request", id);

    const auto found = methods.find(method->get<std::string>());
    if (found == methods.end()) {
        // An unknown method called as a notification is dropped silently; only a call with an id
        // learns it was not found.
        if (notification) return std::nullopt;
        return error(kMethodNotFound, "Method not found", id);
    }
    json result;
    try {
        // Absent params reach the method as null, which positional accepts only when count is 0.
        result = found->second(params == request.end() ? json(nullptr) : *params);
    } catch (const InvalidParams& e) {
        if (notification) return std::nullopt;
        return error(kInvalidParams, std::string("Invalid params: ") + e.what(), id);
    } catch (const std::exception& e) {
        if (notification) return std::nullopt;
        // The exception's own text becomes the message, under code -32000.
        return error(kServerError, e.what(), id);
    }
    // A notification's method has already run by this point; only its result is thrown away.
    if (notification) return std::nullopt;
    return json{{"jsonrpc", "2.0"}, {"result", std::move(result)}, {"id", id}};
}

// Compact single-line output; the replace handler puts U+FFFD in place of bytes that are not valid
// UTF-8 instead of throwing.
std::string text(const json& response)
{
    // Exception texts may carry bytes that are no UTF-8; they must not make
    // the answer itself fail.
    return response.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::optional<std::string> answer(const std::string& body, const Methods& methods)
{
    // Nothing of a text nested too deep is built: each method's copy of its
    // params, and the answer's dump, would recurse as deep.
    if (json_depth::tooDeep(body))
        return text(error(kParseError,
                          "Parse error: nested deeper than " + std::to_string(json_depth::kMaxDepth) + " levels",
                          nullptr));
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const json request = json::parse(body, nullptr, false);
    if (request.is_discarded()) return text(error(kParseError, "Parse error", nullptr));
    if (!request.is_array()) {
        const auto response = call(request, methods);
        // A lone notification yields no body at all.
        if (!response) return std::nullopt;
        return text(*response);
    }
    // An empty batch "[]" gets one error object, not an array.
    if (request.empty()) return text(error(kInvalidRequest, "Invalid Request", nullptr));
    // Refused whole: each call may reach the vehicle.
    if (request.size() > kMaxBatch)
        return text(error(kInvalidRequest,
                          "Invalid Request: a batch of more than " + std::to_string(kMaxBatch) + " calls", nullptr));
    json responses = json::array();
    for (const json& element : request) {
        // Each element is judged on its own, so a batch [5, {valid call}] gives an Invalid Request
        // error followed by the call's reply, in request order.
        if (auto response = call(element, methods)) responses.push_back(std::move(*response));
    }
    // A batch made only of notifications yields no body, like a lone notification.
    if (responses.empty()) return std::nullopt;
    return text(responses);
}

const nlohmann::json& positional(const nlohmann::json& params, std::size_t count)
{
    // Static so the reference returned for absent params outlives this call.
    static const nlohmann::json none = nlohmann::json::array();
    if (params.is_null()) {
        if (count == 0) return none;
    } else if (params.is_array() && params.size() == count) {
        return params;
    }
    throw InvalidParams("expected an array of " + std::to_string(count) + " positional parameters");
}

} // namespace jsonrpc
