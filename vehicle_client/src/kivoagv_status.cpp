/*
 * Answers status queries for KivoagvStatus, one request per operation, each with a
 * vehicle_api::status message type and a JSON body. The one-line methods delegate to shared
 * helpers by the shape they return. recordRequest fills a typed record, codeRequest and
 * requiredCodeRequest give an int, and checkRequest or checkCodeRequest cover the model, CAN,
 * GNSS, file and submap queries. Task status is read here: the reply's task_status index is mapped
 * to one of seven names through kTaskStates, which taskStatusOf also searches to map a name back.
 * loadmap accepts a bare number as its result.
 */
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/vehicle_api.h>

#include "request.h"

#include <array>

using namespace request;
namespace status = vehicle_api::status;

namespace {

// Indexed by RobotStatusTask::task_status.
constexpr std::array<const char*, 7> kTaskStates = {"NONE",      "WAITING", "RUNNING", "SUSPENDED",
                                                    "COMPLETED", "FAILED",  "CANCELED"};

// Indices 0 to 6 name a state; anything else, such as -1 or 7, gives kUnknownTaskState, so an
// out-of-range code never indexes the array.
const char* taskStateName(int state)
{
    if (state < 0 || state >= static_cast<int>(kTaskStates.size())) return KivoagvStatus::kUnknownTaskState;
    return kTaskStates[static_cast<std::size_t>(state)];
}

// "plugin" and "param" each only when given; a parameter without its
// plug-in goes out as null, as the controller has always received it.
json paramsBody(const std::string& plugin, const std::string& param)
{
    // plugin "" with param "" gives kNoArguments; plugin "nav" alone gives {"plugin": "nav"};
    // plugin "nav" with param "speed" adds "param": "speed".
    if (plugin.empty()) return param.empty() ? kNoArguments : json();
    json body = {{"plugin", plugin}};
    if (!param.empty()) body["param"] = param;
    return body;
}

} // namespace

// This is the inverse of taskStateName by exact, case-sensitive match: "RUNNING" gives 2, while
// "running" or an unlisted word gives nullopt.
std::optional<int> KivoagvStatus::taskStatusOf(const std::string& name)
{
    for (std::size_t i = 0; i < kTaskStates.size(); ++i)
        if (name == kTaskStates[i]) return static_cast<int>(i);
    return std::nullopt;
}

// One line per operation: message type, body, reply pattern, label.
// clang-format off
RobotStatusInfo KivoagvStatus::robot_status_info_req() { return recordRequest<RobotStatusInfo>(*this, status::kInfo, kNoArguments, "AGVControl status_info", "robot_status_info_req"); }
// The plain code queries in this block pass -1 as codeRequest's fallback.
int KivoagvStatus::robot_status_run_req() { return codeRequest(*this, status::kRun, kNoArguments, "AGVControl status_run", -1); }
RobotStatusLocation KivoagvStatus::robot_status_loc_req() { return recordRequest<RobotStatusLocation>(*this, status::kLoc, kNoArguments, "AGVControl status_loc", "robot_status_loc_req"); }
int KivoagvStatus::robot_status_speed_req() { return codeRequest(*this, status::kSpeed, kNoArguments, "AGVControl status_speed", -1); }
RobotStatusBlock KivoagvStatus::robot_status_block_req() { return recordRequest<RobotStatusBlock>(*this, status::kBlock, kNoArguments, "AGVControl status_block", "robot_status_block_req"); }
int KivoagvStatus::robot_status_battery_req() { return codeRequest(*this, status::kBattery, kNoArguments, "AGVControl status_battery", -1); }
RobotStatusLaser KivoagvStatus::robot_status_laser_req() { return recordRequest<RobotStatusLaser>(*this, status::kLaser, kNoArguments, "AGVControl status_laser", "robot_status_laser_req"); }
int KivoagvStatus::robot_status_path_req() { return codeRequest(*this, status::kPath, kNoArguments, "AGVControl status_path", -1); }
int KivoagvStatus::robot_status_area_req() { return codeRequest(*this, status::kArea, kNoArguments, "AGVControl status_area", -1); }
RobotStatusEmergency KivoagvStatus::robot_status_emergency_req() { return recordRequest<RobotStatusEmergency>(*this, status::kEmergency, kNoArguments, "AGVControl status_emergency", "robot_status_emergency_req"); }
int KivoagvStatus::robot_status_io_req() { return codeRequest(*this, status::kIo, kNoArguments, "AGVControl status_io", -1); }
int KivoagvStatus::robot_status_imu_req() { return codeRequest(*this, status::kImu, kNoArguments, "AGVControl status_imu", -1); }
int KivoagvStatus::robot_status_rfid_req() { return codeRequest(*this, status::kRfid, kNoArguments, "AGVControl status_rfid", -1); }
int KivoagvStatus::robot_status_ultrasonic_req() { return codeRequest(*this, status::kUltrasonic, kNoArguments, "AGVControl status_ultrasonic", -1); }
int KivoagvStatus::robot_status_pgv_req() { return codeRequest(*this, status::kPgv, kNoArguments, "AGVControl status_pgv", -1); }
int KivoagvStatus::robot_status_encoder_req() { return codeRequest(*this, status::kEncoder, kNoArguments, "AGVControl status_encoder", -1); }
RobotStatusRelocation KivoagvStatus::robot_status_reloc_req() { return recordRequest<RobotStatusRelocation>(*this, status::kReloc, kNoArguments, "AGVControl status_reloc", "robot_status_reloc_req"); }
int KivoagvStatus::robot_status_slam_req() { return codeRequest(*this, status::kSlam, kNoArguments, "AGVControl status_slam", -1); }
int KivoagvStatus::robot_status_jack_req() { return codeRequest(*this, status::kJack, kNoArguments, "AGVControl status_jack", -1); }
int KivoagvStatus::robot_status_fork_req() { return codeRequest(*this, status::kFork, kNoArguments, "AGVControl status_fork", -1); }
int KivoagvStatus::robot_status_roller_req() { return codeRequest(*this, status::kRoller, kNoArguments, "AGVControl status_roller", -1); }
int KivoagvStatus::robot_status_dispatch_req() { return codeRequest(*this, status::kDispatch, kNoArguments, "AGVControl status_dispatch", -1); }
int KivoagvStatus::robot_status_motor_req() { return codeRequest(*this, status::kMotor, kNoArguments, "AGVControl status_motor", -1); }
int KivoagvStatus::robot_status_alarm_req() { return codeRequest(*this, status::kAlarm, kNoArguments, "AGVControl status_alarm", -1); }
int KivoagvStatus::robot_status_current_lock_req() { return codeRequest(*this, status::kCurrentLock, kNoArguments, "AGVControl status_current", -1); }
int KivoagvStatus::robot_status_all1_req(const std::vector<std::string>& keys, const bool return_laser, const bool return_beams3D) { return codeRequest(*this, status::kAll1, {{"keysreturn_laser", keys}, {"return_laser", return_laser}, {"return_beams3D", return_beams3D}}, "AGVControl status_all1", -1); }
int KivoagvStatus::robot_status_all2_req(const bool return_laser) { return codeRequest(*this, status::kAll2, {{"return_laser", return_laser}}, "AGVControl status_all2", -1); }
int KivoagvStatus::robot_status_all3_req() { return codeRequest(*this, status::kAll3, kNoArguments, "AGVControl status_all3", -1); }
// An empty id list sends kNoArguments rather than an empty task_ids array.
int KivoagvStatus::robot_status_task_status_package_req(const std::vector<std::string>& task_ids) { return requiredCodeRequest(*this, status::kTaskStatusPackage, task_ids.empty() ? kNoArguments : json{{"task_ids", task_ids}}, "AGVControl status_task_status_package"); }
RobotStatusMap KivoagvStatus::robot_status_map_req() { return recordRequest<RobotStatusMap>(*this, status::kMap, kNoArguments, "AGVControl status_map", "robot_status_map_req"); }
// Station, mapmd5 and params go through requiredCodeRequest, which takes one label and no
// fallback.
int KivoagvStatus::robot_status_station_req() { return requiredCodeRequest(*this, status::kStation, kNoArguments, "AGVControl status_station"); }
int KivoagvStatus::robot_status_mapmd5_req(const std::vector<std::string>& map_names) { return requiredCodeRequest(*this, status::kMapMd5, {{"map_names", map_names}}, "AGVControl status_mapmd5"); }
int KivoagvStatus::robot_status_params_req(const std::string& plugin, const std::string& param) { return requiredCodeRequest(*this, status::kParams, paramsBody(plugin, param), "AGVControl status_params"); }
// Model, canframe and downloadfile pass CheckResult::Zero, while removefile and submaps_list pass
// CheckResult::Code; gnsscheck alone uses checkCodeRequest with a label.
int KivoagvStatus::robot_status_model_req() { return checkRequest(*this, status::kModel, kNoArguments, CheckResult::Zero); }
int KivoagvStatus::robot_status_canframe_req() { return checkRequest(*this, status::kCanFrame, kNoArguments, CheckResult::Zero); }
int KivoagvStatus::robot_status_gnsscheck_req(const std::string& id) { return checkCodeRequest(*this, status::kGnssCheck, {{"id", id}}, "AGVControl status_gnsscheck"); }
int KivoagvStatus::robot_status_downloadfile_req(const std::string& type, const std::string& file_path) { return checkRequest(*this, status::kDownloadFile, {{"type", type}, {"file_path", file_path}}, CheckResult::Zero); }
int KivoagvStatus::robot_status_removefile_req(const std::string& type, const std::string& file_path) { return checkRequest(*this, status::kRemoveFile, {{"type", type}, {"file_path", file_path}}, CheckResult::Code); }
int KivoagvStatus::robot_status_submaps_list_req(const std::string& map_name) { return checkRequest(*this, status::kSubmapsList, {{"map_name", map_name}}, CheckResult::Code); }
// clang-format on

std::string KivoagvStatus::robot_status_task_req()
{
    // simple is fixed at true; the caller cannot choose another form of the task reply.
    const json answer = request::exchange(*this, status::kTask, {{"simple", true}});
    // Failures come back as the string "-1", since this method returns a state name rather than an
    // int.
    if (!answer.contains("ret_code")) return "-1";
    if (reply::isFailure(answer)) {
        reply::writeFailureLine(*logger(), "AGVControl status_task");
        return "-1";
    }
    // Any other code still carries the state.
    return taskStateName(answer.get<RobotStatusTask>().task_status);
}

int KivoagvStatus::robot_status_loadmap_req()
{
    const json answer = request::exchange(*this, status::kLoadMap, kNoArguments);
    // A bare number is the result; anything else without a code raises.
    if (!answer.contains("ret_code")) return reply::toInt(answer);
    if (reply::isFailure(answer)) {
        reply::writeFailureLine(*logger(), "AGVControl status_loadmap");
        return -1;
    }
    // A reply carrying a code that isFailure does not accept is still -1 here, logged as
    // unexpected; only the bare-number form yields a result.
    reply::writeUnexpectedCodeLine(*logger(), "robot_status_loadmap_req", answer);
    return -1;
}
