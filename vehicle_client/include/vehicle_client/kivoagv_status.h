#pragma once

#include <vehicle_client/records/laser.h>
#include <vehicle_client/records/status.h>
#include <vehicle_client/socket_client.h>
#include <vehicle_client/vehicle_api.h>

#include <optional>
#include <string>
#include <vector>

// The status group of the vehicle controller's API, port 19204: what the
// controller reports about itself.
class KivoagvStatus : public SocketClient {
public:
    KivoagvStatus()
        : SocketClient(vehicle_api::kStatusPort)
    {}

    // What robot_status_task_req returns for a task state the controller
    // should never send (outside 0..6).
    static constexpr const char* kUnknownTaskState = "UNKNOWN";
    // The task_status that robot_status_task_req names `name`; nothing for
    // "-1", kUnknownTaskState or any other text.
    static std::optional<int> taskStatusOf(const std::string& name);

    RobotStatusInfo robot_status_info_req();
    int robot_status_run_req();
    RobotStatusLocation robot_status_loc_req();
    int robot_status_speed_req();
    RobotStatusBlock robot_status_block_req();
    int robot_status_battery_req();
    RobotStatusLaser robot_status_laser_req();
    int robot_status_path_req();
    int robot_status_area_req();
    RobotStatusEmergency robot_status_emergency_req();
    int robot_status_io_req();
    int robot_status_imu_req();
    int robot_status_rfid_req();
    int robot_status_ultrasonic_req();
    int robot_status_pgv_req();
    int robot_status_encoder_req();
    // The name of the navigation task's state ("NONE" ... "CANCELED"), "-1"
    // when the controller gave no state.
    std::string robot_status_task_req();
    RobotStatusRelocation robot_status_reloc_req();
    int robot_status_loadmap_req();
    int robot_status_slam_req();
    int robot_status_jack_req();
    int robot_status_fork_req();
    int robot_status_roller_req();
    int robot_status_dispatch_req();
    int robot_status_motor_req();
    int robot_status_alarm_req();
    int robot_status_current_lock_req();
    int robot_status_all1_req(const std::vector<std::string>& keys, const bool return_laser, const bool return_beams3D);
    int robot_status_all2_req(const bool return_laser);
    int robot_status_all3_req();
    int robot_status_task_status_package_req(const std::vector<std::string>& task_ids);
    RobotStatusMap robot_status_map_req();
    int robot_status_station_req();
    int robot_status_mapmd5_req(const std::vector<std::string>& map_names);
    int robot_status_params_req(const std::string& plugin, const std::string& param);
    int robot_status_model_req();
    int robot_status_canframe_req();
    int robot_status_gnsscheck_req(const std::string& id);
    int robot_status_downloadfile_req(const std::string& type, const std::string& file_path);
    int robot_status_removefile_req(const std::string& type, const std::string& file_path);
    int robot_status_submaps_list_req(const std::string& map_name);
};
