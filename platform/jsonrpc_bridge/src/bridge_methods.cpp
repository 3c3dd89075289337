/*
 * Builds the JSON-RPC method table that robot scripts call on the bridge. Each entry checks the
 * parameter count with positional and each parameter's kind with the helpers below. It then
 * forwards to the bridge's task or status client, or to its safety-detection setters. A bad
 * parameter throws InvalidParams before the bridge is touched.
 */
#include "bridge_methods.h"

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/kivoagv_task.h>

#include <charconv>
#include <cmath>
#include <optional>

namespace {

using jsonrpc::InvalidParams;
using nlohmann::json;

// The error names the 1-based position, so index 0 is reported as parameter 1. The returned
// reference lives only as long as params.
const std::string& text(const json& params, std::size_t index)
{
    const json& value = params[index];
    if (!value.is_string()) throw InvalidParams("parameter " + std::to_string(index + 1) + " must be a string");
    return value.get_ref<const std::string&>();
}

double number(const json& params, std::size_t index)
{
    const json& value = params[index];
    // Integers and fractions alike are accepted, e.g. 5 becomes 5.0.
    if (!value.is_number()) throw InvalidParams("parameter " + std::to_string(index + 1) + " must be a number");
    return value.get<double>();
}

// The whole text as a finite decimal number of metres, nothing around it;
// none for an empty text, which leaves the distance as it is.
std::optional<double> metres(const json& params, std::size_t index)
{
    const std::string& value = text(params, index);
    if (value.empty()) return std::nullopt;
    double parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // from_chars must consume every character: "1.5" gives 1.5, while " 1.5" and "1.5m" are
    // refused. "-1" parses but is refused as negative.
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(parsed) || parsed < 0)
        throw InvalidParams("parameter " + std::to_string(index + 1) + " must be a distance in metres");
    return parsed;
}

// None for an empty text, which leaves the switch as it is.
std::optional<bool> flag(const json& params, std::size_t index)
{
    const std::string& value = text(params, index);
    if (value.empty()) return std::nullopt;
    // Only these exact lowercase texts count, so "True" or "1" throws.
    if (value == "true") return true;
    if (value == "false") return false;
    throw InvalidParams("parameter " + std::to_string(index + 1) + " must be \"true\" or \"false\"");
}

} // namespace

jsonrpc::Methods bridgeMethods(JsonrpcServer& bridge)
{
    using jsonrpc::positional;
    jsonrpc::Methods methods;
    // Every handler captures bridge by reference, so the bridge must outlive the returned table.
    methods["robot_task_gotarget_req"] = [&bridge](const json& params) -> json {
        const json& p = positional(params, 6);
        const std::string& id = text(p, 0);
        const double speed = number(p, 1), wspeed = number(p, 2), acc = number(p, 3), wacc = number(p, 4);
        const std::string& method = text(p, 5);
        // An empty method is accepted and passed on as it stands.
        if (method != "" && method != "forward" && method != "backward")
            throw InvalidParams("parameter 6 must be \"\", \"forward\" or \"backward\"");
        return bridge.getKivoagvTask()->robot_task_gotarget_req(id, speed, wspeed, acc, wacc, method);
    };
    methods["robot_status_task_req"] = [&bridge](const json& params) -> json {
        positional(params, 0);
        return bridge.getKivoagvStatus()->robot_status_task_req();
    };
    methods["configSafeDetect"] = [&bridge](const json& params) -> json {
        const json& p = positional(params, 3);
        // All three are checked before any is set: a refused call changes nothing.
        const std::optional<bool> on = flag(p, 0);
        const std::optional<double> stop = metres(p, 1), slow = metres(p, 2);
        if (on) bridge.setSafetyDetect(*on);
        if (stop) bridge.setStopDist(*stop);
        if (slow) bridge.setSlowDist(*slow);
        // The result is 0 even when all three texts are empty and nothing changed.
        return 0;
    };
    return methods;
}
