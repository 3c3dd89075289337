/*
 * Turns each configuration operation of KivoagvConfig into one request to the vehicle: a
 * vehicle_api::config message type, a JSON body and a label, with the object passing itself as the
 * socket client. Most methods hand these to loggedCodeRequest and build the body either inline or
 * with the local builders for push settings, typed parameters, parameter reloads and obstacle
 * corners. The release, GNSS and map-download operations call request::exchange and read the reply
 * here instead. For release and GNSS, a boolean member of the reply picks a success or failure log
 * line; for map download, the reply becomes an AgvMapDataType.
 */
#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/vehicle_api.h>

#include "request.h"

using namespace request;
namespace config = vehicle_api::config;

namespace {

// A boolean member of the reply; an absent one (or no reply at all) raises
// the JSON library's type error like a member of the wrong kind.
bool readFlag(const json& answer, const char* key)
{
    // One shared null value stands in for a missing member, so both arms of the choice below are
    // json references and a single get<bool> does the check.
    static const json absent;
    const auto found = answer.find(key); // end() for anything but an object
    // Only a JSON boolean converts: a member holding 1 or "true" raises the same type error as a
    // missing key.
    return (found != answer.end() ? *found : absent).get<bool>();
}

// Sends {"id": id} under the given type and turns the reply into log lines and a code. The order
// is: failure check, then the status flag picks the success or failure text, then
// reply::loggedCode gives the return value under the label name.
int gnssRequest(SocketClient& client, std::uint16_t type, std::string_view name, const std::string& id,
                std::string_view success, std::string_view failure)
{
    const json answer = request::exchange(client, type, {{"id", id}});
    std::ostream& log = *client.logger();
    // This is tested before the status flag is read, so a reply that isFailure accepts returns -1
    // without raising over a missing status.
    if (reply::isFailure(answer)) {
        reply::writeFailureLine(log, name);
        return -1;
    }
    const bool status = readFlag(answer, "status");
    // The outcome text is written before anything loggedCode writes, so it always comes first in
    // the log for a non-failure reply.
    log << (status ? success : failure) << std::endl;
    return reply::loggedCode(log, answer, name);
}

// The member of `values` that the type word picks; null for any other word.
json parameterValue(const RobotSetParameters& values, const std::string& type)
{
    // Only exact, case-sensitive matches count: "Int" or "float" fall through to null.
    if (type == "int") return values.int_value;
    if (type == "double") return values.double_value;
    if (type == "string") return values.string_value;
    if (type == "bool") return values.bool_value;
    return nullptr;
}

// {plugin: {param: value}}; an unknown type word sends nothing.
int parametersRequest(SocketClient& client, std::uint16_t type, std::string_view name, const std::string& plugin,
                      const std::string& param, const RobotSetParameters& values, const std::string& typeWord)
{
    json value = parameterValue(values, typeWord);
    // An unmatched type word stops here: nothing is sent, and the caller gets -1 after a line
    // naming the operation and the word.
    if (value.is_null()) {
        *client.logger() << name << ": unknown parameter type " << typeWord << std::endl;
        return -1;
    }
    json body;
    // Chained operator[] turns the null body into nested objects: plugin "laser", param "range"
    // and type "double" with double_value 2.5 give {"laser": {"range": 2.5}}.
    body[plugin][param] = std::move(value);
    return loggedCodeRequest(client, type, body, name);
}

// persistent is always sent, while interval -1 and empty field lists are left out. So interval 500
// with no lists gives just persistent and interval 500.
json pushBody(int interval, const std::vector<std::string>& included, const std::vector<std::string>& excluded,
              bool persistent)
{
    json body = {{"persistent", persistent}};
    // -1 is the only value that omits the interval; 0 and other negatives go out as given.
    if (interval != -1) body["interval"] = interval;
    if (!included.empty()) body["included_fields"] = included;
    if (!excluded.empty()) body["excluded_fields"] = excluded;
    return body;
}

// An empty list leaves only {"plugin": plugin}, with no params key.
json reloadParamsBody(const std::string& plugin, const std::vector<std::string>& params)
{
    json body = {{"plugin", plugin}};
    if (!params.empty()) body["params"] = params;
    return body;
}

// Four corner points go out as flat keys x1 to y4 beside the name; both obstacle operations below
// send this same shape.
json obstacleBody(const std::string& name, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                  double y4)
{
    return {{"name", name}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2},
            {"x3", x3},     {"y3", y3}, {"x4", x4}, {"y4", y4}};
}

} // namespace

// One line per operation: message type, body, reply; the name is the label.
// clang-format off
int KivoagvConfig::robot_config_require_req() { return loggedCodeRequest(*this, config::kRequire, kNoArguments, "robot_config_require_req"); }
int KivoagvConfig::robot_config_src_require_req() { return loggedCodeRequest(*this, config::kSrcRequire, kNoArguments, "robot_config_src_require_req"); }
int KivoagvConfig::robot_config_src_release_req() { return loggedCodeRequest(*this, config::kSrcRelease, kNoArguments, "robot_config_src_release_req"); }
// Unlike require, release and unlock, the lock sends a body: kNickName under nick_name.
int KivoagvConfig::robot_config_lock_req() { return loggedCodeRequest(*this, config::kLock, {{"nick_name", kNickName}}, "robot_config_lock_req"); }
int KivoagvConfig::robot_config_unlock_req() { return loggedCodeRequest(*this, config::kUnlock, kNoArguments, "robot_config_unlock_req"); }
int KivoagvConfig::robot_config_clearallerrors_req() { return loggedCodeRequest(*this, config::kClearAllErrors, kNoArguments, "robot_config_clearallerrors_req"); }
int KivoagvConfig::robot_config_uploadmap_req(json map) { return loggedCodeRequest(*this, config::kUploadMap, map, "robot_config_uploadmap_req"); }
int KivoagvConfig::robot_config_removemap_req(const std::string& map_name) { return loggedCodeRequest(*this, config::kRemoveMap, {{"map_name", map_name}}, "robot_config_removemap_req"); }
int KivoagvConfig::robot_config_push_req(int interval, const std::vector<std::string>& included_fields, const std::vector<std::string>& excluded_fields, bool persistent) { return loggedCodeRequest(*this, config::kPush, pushBody(interval, included_fields, excluded_fields, persistent), "robot_config_push_req"); }
// Set and save share parametersRequest and differ only in message type and label; an unknown type
// word sends neither.
int KivoagvConfig::robot_config_setparams_req(const std::string& plugin, const std::string& param, const RobotSetParameters& values, const std::string& type) { return parametersRequest(*this, config::kSetParams, "robot_config_setparams_req", plugin, param, values, type); }
int KivoagvConfig::robot_config_saveparams_req(const std::string& plugin, const std::string& param, const RobotSetParameters& values, const std::string& type) { return parametersRequest(*this, config::kSaveParams, "robot_config_saveparams_req", plugin, param, values, type); }
int KivoagvConfig::robot_config_reloadparams_req(const std::string& plugin, const std::vector<std::string>& params) { return loggedCodeRequest(*this, config::kReloadParams, reloadParamsBody(plugin, params), "robot_config_reloadparams_req"); }
// The ultrasonic and DI switches send the same {id, valid} body under different types.
int KivoagvConfig::robot_config_ultrasonic_req(int id, bool valid) { return loggedCodeRequest(*this, config::kUltrasonic, {{"id", id}, {"valid", valid}}, "robot_config_ultrasonic_req"); }
int KivoagvConfig::robot_config_DI_req(int id, bool valid) { return loggedCodeRequest(*this, config::kDI, {{"id", id}, {"valid", valid}}, "robot_config_DI_req"); }
int KivoagvConfig::robot_config_motor_calib_req(std::string motor_name) { return loggedCodeRequest(*this, config::kMotorCalib, {{"motor_name", motor_name}}, "robot_config_motor_calib_req"); }
int KivoagvConfig::robot_config_motor_clear_fault_req(std::string motor_name) { return loggedCodeRequest(*this, config::kMotorClearFault, {{"motor_name", motor_name}}, "robot_config_motor_clear_fault_req"); }
int KivoagvConfig::robot_config_model_req(json model) { return loggedCodeRequest(*this, config::kModel, model, "robot_config_model_req"); }
// Both obstacle kinds use obstacleBody; only the message type and label differ.
int KivoagvConfig::robot_config_addobstacle_req(std::string name, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) { return loggedCodeRequest(*this, config::kAddObstacle, obstacleBody(name, x1, y1, x2, y2, x3, y3, x4, y4), "robot_config_addobstacle_req"); }
int KivoagvConfig::robot_config_addgobstacle_req(std::string name, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) { return loggedCodeRequest(*this, config::kAddGObstacle, obstacleBody(name, x1, y1, x2, y2, x3, y3, x4, y4), "robot_config_addgobstacle_req"); }
// An empty name sends kNoArguments in place of {"name": ""}.
int KivoagvConfig::robot_config_removeobstacle_req(std::string name) { return loggedCodeRequest(*this, config::kRemoveObstacle, name.empty() ? kNoArguments : json{{"name", name}}, "robot_config_removeobstacle_req"); }
int KivoagvConfig::robot_config_clear_goodsshape_req() { return loggedCodeRequest(*this, config::kClearGoodsShape, kNoArguments, "robot_config_clear_goodsshape_req"); }
int KivoagvConfig::robot_config_set_shelfshape_req(std::string object_path) { return loggedCodeRequest(*this, config::kSetShelfShape, {{"object_path", object_path}}, "robot_config_set_shelfshape_req"); }
// The CAN frame fields go out as given; data is passed as a string and is not checked against dlc
// here.
int KivoagvConfig::robot_config_send_canframe_req(unsigned int channel, unsigned int id, unsigned int dlc, bool extend, std::string data) { return loggedCodeRequest(*this, config::kSendCanFrame, {{"channel", channel}, {"id", id}, {"dlc", dlc}, {"extend", extend}, {"data", data}}, "robot_config_send_canframe_req"); }
// The three GNSS operations share gnssRequest with the same {"id": id} body; only the type and the
// two log texts differ.
int KivoagvConfig::robot_config_reset_gnss_req(std::string id) { return gnssRequest(*this, config::kResetGnss, "robot_config_reset_gnss_req", id, "GNSS reset success", "GNSS reset failed"); }
int KivoagvConfig::robot_config_set_gnss_baudrate_req(std::string id) { return gnssRequest(*this, config::kSetGnssBaudrate, "robot_config_set_gnss_baudrate_req", id, "set GNSS baudrate success", "set GNSS baudrate failed"); }
int KivoagvConfig::robot_config_set_gnss_rover_req(std::string id) { return gnssRequest(*this, config::kSetGnssRover, "robot_config_set_gnss_rover_req", id, "set GNSS as Rover mode success", "set GNSS as Rover mode failed"); }
int KivoagvConfig::robot_config_seterror_req(std::string msg) { return loggedCodeRequest(*this, config::kSetError, {{"msg", msg}}, "robot_config_seterror_req"); }
int KivoagvConfig::robot_config_clearerror_req() { return loggedCodeRequest(*this, config::kClearError, kNoArguments, "robot_config_clearerror_req"); }
int KivoagvConfig::robot_config_setwarning_req(std::string msg) { return loggedCodeRequest(*this, config::kSetWarning, {{"msg", msg}}, "robot_config_setwarning_req"); }
int KivoagvConfig::robot_config_clearwarning_req() { return loggedCodeRequest(*this, config::kClearWarning, kNoArguments, "robot_config_clearwarning_req"); }
// clang-format on

int KivoagvConfig::robot_config_release_req()
{
    // The reply is read here rather than through loggedCodeRequest so that the success flag can
    // pick the log line. No failure check comes first, so a reply without a boolean success member
    // raises.
    const json answer = request::exchange(*this, config::kRelease, kNoArguments);
    const bool success = readFlag(answer, "success"); // raises before anything is written
    *logger() << "robot_config_release_req " << (success ? "success" : "fail") << std::endl;
    return reply::loggedCode(*logger(), answer, "robot_config_release_req");
}

AgvMapDataType KivoagvConfig::robot_config_downloadmap_req(const std::string& map_name)
{
    AgvMapDataType result;
    result.ret_code = -1;
    const json answer = request::exchange(*this, config::kDownloadMap, {{"map_name", map_name}});
    // No reply frame, or a reply that is no document, is a failed download,
    // never an empty map.
    if (!answer.is_object()) return result;
    // A reply without ret_code is taken to be the map itself; any reply carrying ret_code is a
    // status, never map data.
    if (!answer.contains("ret_code")) {
        // A conversion error propagates. ret_code is set to 0 only after get succeeds, overwriting
        // anything the conversion put there.
        result = answer.get<AgvMapDataType>();
        result.ret_code = 0;
    } else if (reply::isFailure(answer)) {
        reply::writeFailureLine(*logger(), "robot_config_downloadmap_req");
    } else {
        // A ret_code that isFailure does not accept still returns -1, with the whole reply written
        // to the log.
        reply::writeDumpLine(*logger(), "robot_config_downloadmap_req", answer);
    }
    return result;
}
