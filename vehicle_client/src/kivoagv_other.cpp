#include <vehicle_client/kivoagv_other.h>
#include <vehicle_client/request.h>

using namespace request;

namespace {

// Only the id and status of each output go out; an empty list leaves the
// body null.
json outputsBody(const std::vector<DigitalIOStatus>& outputs)
{
    json body;
    for (const DigitalIOStatus& output : outputs) body.push_back(json{{"id", output.id}, {"status", output.status}});
    return body;
}

} // namespace

// One line per operation: message type, body, label, fallback.
// clang-format off
int KivoagvOther::robot_other_play_audio_req(std::string name, bool loop) { return codeRequest(*this, 6000, {{"name", name}, {"loop", loop}}, "robot_other_play_audio_req", 0); }
int KivoagvOther::robot_other_setdo_req(int id, bool status) { return codeRequest(*this, 6001, {{"id", id}, {"status", status}}, "robot_other_setdo_req", 0); }
int KivoagvOther::robot_other_setdos_req(std::vector<DigitalIOStatus> outputs) { return codeRequest(*this, 6002, outputsBody(outputs), "robot_other_setdos_req", 0); }
int KivoagvOther::robot_other_setrelay_req(bool status) { return codeRequest(*this, 6003, {{"status", status}}, "robot_other_setrelay_req", 0); }
int KivoagvOther::robot_other_softemc_req(bool status) { return codeRequest(*this, 6004, {{"status", status}}, "robot_other_softemc_req", 0); }
int KivoagvOther::robot_other_setchargingrelay_req(bool status) { return codeRequest(*this, 6005, {{"status", status}}, "robot_other_setchargingrelay_req", 0); }
int KivoagvOther::robot_other_pause_audio_req() { return codeRequest(*this, 6010, kNoArguments, "robot_other_pause_audio_req", 0); }
int KivoagvOther::robot_other_resume_audio_req() { return codeRequest(*this, 6011, kNoArguments, "robot_other_resume_audio_req", 0); }
int KivoagvOther::robot_other_stop_audio_req() { return codeRequest(*this, 6012, kNoArguments, "robot_other_stop_audio_req", 0); }
int KivoagvOther::robot_other_setvdi_req(int id, bool status) { return codeRequest(*this, 6020, {{"id", id}, {"status", status}}, "robot_other_setvdi_req", 0); }
int KivoagvOther::robot_other_audio_list_req() { return codeRequest(*this, 6033, kNoArguments, "robot_other_audio_list_req", 0); }
int KivoagvOther::robot_other_set_fork_height_req(double height) { return codeRequest(*this, 6040, {{"height", height}}, "robot_other_set_fork_height_req", 0); }
int KivoagvOther::robot_other_stop_fork_req() { return codeRequest(*this, 6041, kNoArguments, "robot_other_stop_fork_req", 0); }
int KivoagvOther::robot_other_set_fork_forward_req(double forward) { return codeRequest(*this, 6042, {{"forward", forward}}, "robot_other_set_fork_forward_req", 0); }
int KivoagvOther::robot_other_write_peripheral_data_req(unsigned int id, unsigned short data) { return codeRequest(*this, 6049, {{"id", id}, {"data", data}}, "robot_other_write_peripheral_data_req", 0); }
int KivoagvOther::robot_other_roller_front_roll_req() { return codeRequest(*this, 6051, kNoArguments, "robot_other_roller_front_roll_req", 0); }
int KivoagvOther::robot_other_roller_back_roll_req() { return codeRequest(*this, 6052, kNoArguments, "robot_other_roller_back_roll_req", 0); }
int KivoagvOther::robot_other_roller_left_roll_req() { return codeRequest(*this, 6053, kNoArguments, "robot_other_roller_left_roll_req", 0); }
int KivoagvOther::robot_other_roller_right_roll_req() { return codeRequest(*this, 6054, kNoArguments, "robot_other_roller_right_roll_req", 0); }
int KivoagvOther::robot_other_roller_front_load_req() { return codeRequest(*this, 6055, kNoArguments, "robot_other_roller_front_load_req", 0); }
int KivoagvOther::robot_other_roller_front_unload_req() { return codeRequest(*this, 6056, kNoArguments, "robot_other_roller_front_unload_req", 0); }
int KivoagvOther::robot_other_roller_front_pre_load_req() { return codeRequest(*this, 6057, kNoArguments, "robot_other_roller_front_pre_load_req", 0); }
int KivoagvOther::robot_other_roller_back_load_req() { return codeRequest(*this, 6058, kNoArguments, "robot_other_roller_back_load_req", 0); }
int KivoagvOther::robot_other_roller_back_unload_req() { return codeRequest(*this, 6059, kNoArguments, "robot_other_roller_back_unload_req", 0); }
int KivoagvOther::robot_other_roller_back_pre_load_req() { return codeRequest(*this, 6060, kNoArguments, "robot_other_roller_back_pre_load_req", 0); }
int KivoagvOther::robot_other_roller_left_load_req() { return codeRequest(*this, 6061, kNoArguments, "robot_other_roller_left_load_req", 0); }
int KivoagvOther::robot_other_roller_left_unload_req() { return codeRequest(*this, 6062, kNoArguments, "robot_other_roller_left_unload_req", 0); }
int KivoagvOther::robot_other_roller_right_load_req() { return codeRequest(*this, 6063, kNoArguments, "robot_other_roller_right_load_req", 0); }
int KivoagvOther::robot_other_roller_right_unload_req() { return codeRequest(*this, 6064, kNoArguments, "robot_other_roller_right_unload_req", 0); }
int KivoagvOther::robot_other_roller_left_pre_load_req() { return codeRequest(*this, 6065, kNoArguments, "robot_other_roller_left_pre_load_req", 0); }
int KivoagvOther::robot_other_roller_right_pre_load_req() { return codeRequest(*this, 6066, kNoArguments, "robot_other_roller_right_pre_load_req", 0); }
int KivoagvOther::robot_other_roller_stop_req() { return codeRequest(*this, 6067, kNoArguments, "robot_other_roller_stop_req", 0); }
int KivoagvOther::robot_other_roller_left_right_inverse_req(bool inverse) { return codeRequest(*this, 6068, {{"inverse", inverse}}, "robot_other_roller_left_right_inverse_req", 0); }
int KivoagvOther::robot_other_roller_front_back_inverse_req(bool inverse) { return codeRequest(*this, 6069, {{"inverse", inverse}}, "robot_other_roller_front_back_inverse_req", 0); }
int KivoagvOther::robot_other_jack_load_req() { return codeRequest(*this, 6070, kNoArguments, "robot_other_jack_load_req", 0); }
int KivoagvOther::robot_other_jack_unload_req() { return codeRequest(*this, 6071, kNoArguments, "robot_other_jack_unload_req", 0); }
int KivoagvOther::robot_other_jack_stop_req() { return codeRequest(*this, 6072, kNoArguments, "robot_other_jack_stop_req", 0); }
int KivoagvOther::robot_other_jack_set_height_req(double height) { return codeRequest(*this, 6073, {{"height", height}}, "robot_other_jack_set_height_req", 0); }
int KivoagvOther::robot_other_reset_cargo_req() { return codeRequest(*this, 6080, kNoArguments, "robot_other_reset_cargo_req", 0); }
int KivoagvOther::robot_other_hook_load_req() { return codeRequest(*this, 6082, kNoArguments, "robot_other_hook_load_req", 0); }
int KivoagvOther::robot_other_hook_unload_req() { return codeRequest(*this, 6083, kNoArguments, "robot_other_hook_unload_req", 0); }
int KivoagvOther::robot_other_slam_req(bool real_time, int screen_width, int screen_height) { return codeRequest(*this, 6100, {{"real_time", real_time}, {"screen_width", screen_width}, {"screen_height", screen_height}}, "robot_other_slam_req", 0); }
int KivoagvOther::robot_other_endslam_req() { return codeRequest(*this, 6101, kNoArguments, "robot_other_endslam_req", 0); }
int KivoagvOther::robot_other_set_motor_enable_req(std::string motor_name, bool enable) { return codeRequest(*this, 6201, {{"motor_name", motor_name}, {"enable", enable}}, "robot_other_set_motor_enable_req", 0); }
int KivoagvOther::robot_other_clear_goods_req(std::string goods_id) { return codeRequest(*this, 6801, {{"goods_id", goods_id}}, "robot_other_clear_goods_req", 0); }
int KivoagvOther::robot_other_clear_container_req(std::string container_name) { return codeRequest(*this, 6802, {{"container_name", container_name}}, "robot_other_clear_container_req", 0); }
int KivoagvOther::robot_other_clear_all_containers_goods_req() { return codeRequest(*this, 6803, kNoArguments, "robot_other_clear_all_containers_goods_req", 0); }
int KivoagvOther::robot_other_set_container_goods_req(std::string goods_id, std::string container_name, std::string desc) { return codeRequest(*this, 6804, {{"goods_id", goods_id}, {"container_name", container_name}, {"desc", desc}}, "robot_other_set_container_goods_req", 0); }
int KivoagvOther::robot_other_update_transparent_data_req(std::string key, std::string value) { return codeRequest(*this, 6900, json::array({json{{key, value}}}), "robot_other_update_transparent_data_req", -1); }
// clang-format on
