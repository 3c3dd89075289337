/*
 * Sends KivoagvControl's stop, relocation, location-confirm, motion, map-load and encoder-clear
 * commands, each as one codeRequest call with a vehicle_api::control message type, a JSON body
 * built from the arguments, a log label and a fallback. The first four pass -1 as the fallback;
 * loadmap and clearmotorencoder pass 0.
 */
#include <vehicle_client/kivoagv_control.h>
#include <vehicle_client/vehicle_api.h>

#include "request.h"

using namespace request;
namespace control = vehicle_api::control;

// One line per operation: message type, body, label, fallback.
// clang-format off
int KivoagvControl::robot_control_stop_req() { return codeRequest(*this, control::kStop, kNoArguments, "AGVControl control_stop", -1); }
int KivoagvControl::robot_control_reloc_req(double x, double y, double direction, bool home) { return codeRequest(*this, control::kReloc, {{"x", x}, {"y", y}, {"direction", direction}, {"home", home}}, "AGVControl control_reloc", -1); }
int KivoagvControl::robot_control_comfirmloc_req() { return codeRequest(*this, control::kComfirmLoc, kNoArguments, "AGVControl control_comfirmloc", -1); }
// duration is always sent as 0; only the three velocity components come from the caller.
int KivoagvControl::robot_control_motion_req(double vx, double vy, double w) { return codeRequest(*this, control::kMotion, {{"vx", vx}, {"vy", vy}, {"w", w}, {"duration", 0}}, "AGVControl control_motion", -1); }
int KivoagvControl::robot_control_loadmap_req(const std::string& map_name) { return codeRequest(*this, control::kLoadMap, {{"map_name", map_name}}, "AGVControl control_loadmap", 0); }
int KivoagvControl::robot_control_clearmotorencoder_req(std::string name) { return codeRequest(*this, control::kClearMotorEncoder, {{"name", name}}, "AGVControl control_clearmotorencoder", 0); }
// clang-format on
