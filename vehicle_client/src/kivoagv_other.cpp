/*
 * Sends KivoagvOther's peripheral commands (audio, digital and virtual outputs, relays, fork,
 * jack, rollers, hook, SLAM, motors, goods and containers) to the vehicle. Each is one codeRequest
 * call with a vehicle_api::other message type, a JSON body, a log label and a fallback value.
 * Every body is built from the arguments alone, either inline or, for several outputs at once, by
 * outputsBody. All operations pass 0 as the fallback except update_transparent_data, which passes
 * -1, and each method returns the int that codeRequest yields.
 */
#include <vehicle_client/kivoagv_other.h>
#include <vehicle_client/vehicle_api.h>

#include "request.h"

using namespace request;
namespace other = vehicle_api::other;

namespace {

// Only the id and status of each output go out; an empty list leaves the
// body null.
json outputsBody(const std::vector<DigitalIOStatus>& outputs)
{
    // A default json is null, and the first push_back turns it into an array, so outputs with ids
    // 1 and 3 give two {id, status} objects in that order.
    json body;
    for (const DigitalIOStatus& output : outputs) body.push_back(json{{"id", output.id}, {"status", output.status}});
    return body;
}

} // namespace

// One line per operation: message type, body, label, fallback.
// clang-format off
int KivoagvOther::robot_other_play_audio_req(std::string name, bool loop) { return codeRequest(*this, other::kPlayAudio, {{"name", name}, {"loop", loop}}, "robot_other_play_audio_req", 0); }
// setdo sends a single output; setdos sends a list through outputsBody under its own message type.
int KivoagvOther::robot_other_setdo_req(int id, bool status) { return codeRequest(*this, other::kSetDo, {{"id", id}, {"status", status}}, "robot_other_setdo_req", 0); }
// The vector is taken by value and read only to build the body.
int KivoagvOther::robot_other_setdos_req(std::vector<DigitalIOStatus> outputs) { return codeRequest(*this, other::kSetDos, outputsBody(outputs), "robot_other_setdos_req", 0); }
int KivoagvOther::robot_other_setrelay_req(bool status) { return codeRequest(*this, other::kSetRelay, {{"status", status}}, "robot_other_setrelay_req", 0); }
int KivoagvOther::robot_other_softemc_req(bool status) { return codeRequest(*this, other::kSoftEmc, {{"status", status}}, "robot_other_softemc_req", 0); }
int KivoagvOther::robot_other_setchargingrelay_req(bool status) { return codeRequest(*this, other::kSetChargingRelay, {{"status", status}}, "robot_other_setchargingrelay_req", 0); }
// Pause, resume and stop audio send kNoArguments and name no track.
int KivoagvOther::robot_other_pause_audio_req() { return codeRequest(*this, other::kPauseAudio, kNoArguments, "robot_other_pause_audio_req", 0); }
int KivoagvOther::robot_other_resume_audio_req() { return codeRequest(*this, other::kResumeAudio, kNoArguments, "robot_other_resume_audio_req", 0); }
int KivoagvOther::robot_other_stop_audio_req() { return codeRequest(*this, other::kStopAudio, kNoArguments, "robot_other_stop_audio_req", 0); }
int KivoagvOther::robot_other_setvdi_req(int id, bool status) { return codeRequest(*this, other::kSetVdi, {{"id", id}, {"status", status}}, "robot_other_setvdi_req", 0); }
// Only the int from codeRequest comes back; this method returns no list of its own.
int KivoagvOther::robot_other_audio_list_req() { return codeRequest(*this, other::kAudioList, kNoArguments, "robot_other_audio_list_req", 0); }
// Fork height and forward distance are sent as JSON numbers, with no range check here.
int KivoagvOther::robot_other_set_fork_height_req(double height) { return codeRequest(*this, other::kSetForkHeight, {{"height", height}}, "robot_other_set_fork_height_req", 0); }
int KivoagvOther::robot_other_stop_fork_req() { return codeRequest(*this, other::kStopFork, kNoArguments, "robot_other_stop_fork_req", 0); }
int KivoagvOther::robot_other_set_fork_forward_req(double forward) { return codeRequest(*this, other::kSetForkForward, {{"forward", forward}}, "robot_other_set_fork_forward_req", 0); }
// id and data keep their unsigned types in the JSON, so data stays within 0 to 65535 by its type.
int KivoagvOther::robot_other_write_peripheral_data_req(unsigned int id, unsigned short data) { return codeRequest(*this, other::kWritePeripheralData, {{"id", id}, {"data", data}}, "robot_other_write_peripheral_data_req", 0); }
// Each roller direction, load, unload and pre-load operation has its own message type and sends
// kNoArguments; the side is carried by the type alone.
int KivoagvOther::robot_other_roller_front_roll_req() { return codeRequest(*this, other::kRollerFrontRoll, kNoArguments, "robot_other_roller_front_roll_req", 0); }
int KivoagvOther::robot_other_roller_back_roll_req() { return codeRequest(*this, other::kRollerBackRoll, kNoArguments, "robot_other_roller_back_roll_req", 0); }
int KivoagvOther::robot_other_roller_left_roll_req() { return codeRequest(*this, other::kRollerLeftRoll, kNoArguments, "robot_other_roller_left_roll_req", 0); }
int KivoagvOther::robot_other_roller_right_roll_req() { return codeRequest(*this, other::kRollerRightRoll, kNoArguments, "robot_other_roller_right_roll_req", 0); }
int KivoagvOther::robot_other_roller_front_load_req() { return codeRequest(*this, other::kRollerFrontLoad, kNoArguments, "robot_other_roller_front_load_req", 0); }
int KivoagvOther::robot_other_roller_front_unload_req() { return codeRequest(*this, other::kRollerFrontUnload, kNoArguments, "robot_other_roller_front_unload_req", 0); }
int KivoagvOther::robot_other_roller_front_pre_load_req() { return codeRequest(*this, other::kRollerFrontPreLoad, kNoArguments, "robot_other_roller_front_pre_load_req", 0); }
int KivoagvOther::robot_other_roller_back_load_req() { return codeRequest(*this, other::kRollerBackLoad, kNoArguments, "robot_other_roller_back_load_req", 0); }
int KivoagvOther::robot_other_roller_back_unload_req() { return codeRequest(*this, other::kRollerBackUnload, kNoArguments, "robot_other_roller_back_unload_req", 0); }
int KivoagvOther::robot_other_roller_back_pre_load_req() { return codeRequest(*this, other::kRollerBackPreLoad, kNoArguments, "robot_other_roller_back_pre_load_req", 0); }
int KivoagvOther::robot_other_roller_left_load_req() { return codeRequest(*this, other::kRollerLeftLoad, kNoArguments, "robot_other_roller_left_load_req", 0); }
int KivoagvOther::robot_other_roller_left_unload_req() { return codeRequest(*this, other::kRollerLeftUnload, kNoArguments, "robot_other_roller_left_unload_req", 0); }
int KivoagvOther::robot_other_roller_right_load_req() { return codeRequest(*this, other::kRollerRightLoad, kNoArguments, "robot_other_roller_right_load_req", 0); }
int KivoagvOther::robot_other_roller_right_unload_req() { return codeRequest(*this, other::kRollerRightUnload, kNoArguments, "robot_other_roller_right_unload_req", 0); }
int KivoagvOther::robot_other_roller_left_pre_load_req() { return codeRequest(*this, other::kRollerLeftPreLoad, kNoArguments, "robot_other_roller_left_pre_load_req", 0); }
int KivoagvOther::robot_other_roller_right_pre_load_req() { return codeRequest(*this, other::kRollerRightPreLoad, kNoArguments, "robot_other_roller_right_pre_load_req", 0); }
// Stop, like the moves, names no side in its body.
int KivoagvOther::robot_other_roller_stop_req() { return codeRequest(*this, other::kRollerStop, kNoArguments, "robot_other_roller_stop_req", 0); }
// The two inverse switches each send one boolean under inverse, with their own message types.
int KivoagvOther::robot_other_roller_left_right_inverse_req(bool inverse) { return codeRequest(*this, other::kRollerLeftRightInverse, {{"inverse", inverse}}, "robot_other_roller_left_right_inverse_req", 0); }
int KivoagvOther::robot_other_roller_front_back_inverse_req(bool inverse) { return codeRequest(*this, other::kRollerFrontBackInverse, {{"inverse", inverse}}, "robot_other_roller_front_back_inverse_req", 0); }
// Jack load, unload and stop send no arguments; only set_height carries a value.
int KivoagvOther::robot_other_jack_load_req() { return codeRequest(*this, other::kJackLoad, kNoArguments, "robot_other_jack_load_req", 0); }
int KivoagvOther::robot_other_jack_unload_req() { return codeRequest(*this, other::kJackUnload, kNoArguments, "robot_other_jack_unload_req", 0); }
int KivoagvOther::robot_other_jack_stop_req() { return codeRequest(*this, other::kJackStop, kNoArguments, "robot_other_jack_stop_req", 0); }
int KivoagvOther::robot_other_jack_set_height_req(double height) { return codeRequest(*this, other::kJackSetHeight, {{"height", height}}, "robot_other_jack_set_height_req", 0); }
int KivoagvOther::robot_other_reset_cargo_req() { return codeRequest(*this, other::kResetCargo, kNoArguments, "robot_other_reset_cargo_req", 0); }
// Hook load and unload send kNoArguments, like the roller and jack moves.
int KivoagvOther::robot_other_hook_load_req() { return codeRequest(*this, other::kHookLoad, kNoArguments, "robot_other_hook_load_req", 0); }
int KivoagvOther::robot_other_hook_unload_req() { return codeRequest(*this, other::kHookUnload, kNoArguments, "robot_other_hook_unload_req", 0); }
// real_time and the screen size go out together in one body; endslam sends none.
int KivoagvOther::robot_other_slam_req(bool real_time, int screen_width, int screen_height) { return codeRequest(*this, other::kSlam, {{"real_time", real_time}, {"screen_width", screen_width}, {"screen_height", screen_height}}, "robot_other_slam_req", 0); }
int KivoagvOther::robot_other_endslam_req() { return codeRequest(*this, other::kEndSlam, kNoArguments, "robot_other_endslam_req", 0); }
// The motor is named by string, and enable is sent beside it.
int KivoagvOther::robot_other_set_motor_enable_req(std::string motor_name, bool enable) { return codeRequest(*this, other::kSetMotorEnable, {{"motor_name", motor_name}, {"enable", enable}}, "robot_other_set_motor_enable_req", 0); }
// Goods and containers are addressed by caller strings; empty strings are sent as they are.
int KivoagvOther::robot_other_clear_goods_req(std::string goods_id) { return codeRequest(*this, other::kClearGoods, {{"goods_id", goods_id}}, "robot_other_clear_goods_req", 0); }
int KivoagvOther::robot_other_clear_container_req(std::string container_name) { return codeRequest(*this, other::kClearContainer, {{"container_name", container_name}}, "robot_other_clear_container_req", 0); }
// This sends kNoArguments, unlike the single-goods and single-container clears above.
int KivoagvOther::robot_other_clear_all_containers_goods_req() { return codeRequest(*this, other::kClearAllContainersGoods, kNoArguments, "robot_other_clear_all_containers_goods_req", 0); }
// All three strings go out as given, desc included even when empty.
int KivoagvOther::robot_other_set_container_goods_req(std::string goods_id, std::string container_name, std::string desc) { return codeRequest(*this, other::kSetContainerGoods, {{"goods_id", goods_id}, {"container_name", container_name}, {"desc", desc}}, "robot_other_set_container_goods_req", 0); }
// The body is an array holding one object whose key is the caller's key, so key "k" and value "v"
// give [{"k": "v"}]. Its fallback of -1 is the only one in this file that is not 0.
int KivoagvOther::robot_other_update_transparent_data_req(std::string key, std::string value) { return codeRequest(*this, other::kUpdateTransparentData, json::array({json{{key, value}}}), "robot_other_update_transparent_data_req", -1); }
// clang-format on
