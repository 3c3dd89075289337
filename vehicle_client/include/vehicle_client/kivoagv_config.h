#pragma once

#include <vehicle_client/records/config.h>
#include <vehicle_client/records/map.h>
#include <vehicle_client/socket_client.h>
#include <vehicle_client/vehicle_api.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The config group of the vehicle controller's API, port 19207: control
// ownership, maps, push set-up, parameters and peripherals' configuration.
class KivoagvConfig : public SocketClient {
public:
    KivoagvConfig()
        : SocketClient(vehicle_api::kConfigPort)
    {}

    // The nick name under which robot_config_lock_req takes control.
    static constexpr const char* kNickName = "orvi-robotics";

    int robot_config_require_req();
    int robot_config_release_req();
    int robot_config_src_require_req();
    int robot_config_src_release_req();
    int robot_config_lock_req();
    int robot_config_unlock_req();
    int robot_config_clearallerrors_req();
    int robot_config_uploadmap_req(nlohmann::json map);
    // ret_code 0: the map; -1: the download failed (also when the reply was
    // missing or no JSON object).
    AgvMapDataType robot_config_downloadmap_req(const std::string& map_name);
    int robot_config_removemap_req(const std::string& map_name);
    // interval -1 and empty lists are left out of the request.
    int robot_config_push_req(int interval, const std::vector<std::string>& included_fields,
                              const std::vector<std::string>& excluded_fields, bool persistent);
    // Sends {plugin: {param: value}} with the member of `values` that `type`
    // ("int", "double", "string", "bool") picks; any other type word is
    // logged, nothing is sent and the result is -1.
    int robot_config_setparams_req(const std::string& plugin, const std::string& param,
                                   const RobotSetParameters& values, const std::string& type);
    int robot_config_saveparams_req(const std::string& plugin, const std::string& param,
                                    const RobotSetParameters& values, const std::string& type);
    int robot_config_reloadparams_req(const std::string& plugin, const std::vector<std::string>& params);
    int robot_config_ultrasonic_req(int id, bool valid);
    int robot_config_DI_req(int id, bool valid);
    int robot_config_motor_calib_req(std::string motor_name);
    int robot_config_motor_clear_fault_req(std::string motor_name);
    int robot_config_model_req(nlohmann::json model);
    int robot_config_addobstacle_req(std::string name, double x1, double y1, double x2, double y2, double x3, double y3,
                                     double x4, double y4);
    int robot_config_addgobstacle_req(std::string name, double x1, double y1, double x2, double y2, double x3,
                                      double y3, double x4, double y4);
    int robot_config_removeobstacle_req(std::string name);
    int robot_config_clear_goodsshape_req();
    int robot_config_set_shelfshape_req(std::string object_path);
    int robot_config_send_canframe_req(unsigned int channel, unsigned int id, unsigned int dlc, bool extend,
                                       std::string data);
    int robot_config_reset_gnss_req(std::string id);
    int robot_config_set_gnss_baudrate_req(std::string id);
    int robot_config_set_gnss_rover_req(std::string id);
    int robot_config_seterror_req(std::string msg);
    int robot_config_clearerror_req();
    int robot_config_setwarning_req(std::string msg);
    int robot_config_clearwarning_req();
};
