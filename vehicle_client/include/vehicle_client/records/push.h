/*
 * Records for the state frames the controller pushes, with the from_json overloads that turn one
 * frame into them. The RobotPushData overload tries each member's key in turn. Scalar keys convert
 * through json_fields::convert, and nested members go by type to the overloads in map.h,
 * push_members.h and task.h. Every key is written into the record in place, so when the same
 * record is filled from several frames, a frame that omits a key leaves that member holding its
 * earlier value. A key that fails to convert throws, and the members read before it are already
 * written.
 */
#pragma once

#include <vehicle_client/records/json_fields.h>
#include <vehicle_client/records/map.h>
#include <vehicle_client/records/push_members.h>
#include <vehicle_client/records/task.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// One digital input or output; also the element of the request that sets
// several outputs at once.
struct DigitalIOStatus {
    // A float id such as 3.0 stores 3; 2147483648.0 or more raises out_of_range 406, because
    // json_fields range-checks every integer field.
    int id = 0;
    std::string source;
    bool status = false;
    bool valid = false;
};

struct Alarm {
    // A string or null code raises a type error from the library; only numbers convert.
    int code = 0;
    int times = 0;
    std::string desc;
};

// The state the controller pushes; each frame's keys are the member names.
struct RobotPushData {
    // Every member defaults to zero, false or empty, so a key that no frame has carried reads as
    // that default.
    double controller_temp = 0;
    double x = 0;
    double y = 0;
    double angle = 0;
    std::string current_station;
    double vx = 0;
    double vy = 0;
    double w = 0;
    double steer = 0;
    // Boolean members take only JSON true or false; a frame sending 0 or 1 here makes the library
    // raise a type error.
    bool blocked = false;
    double battery_level = 0;
    bool charging = false;
    bool emergency = false;
    // A received list replaces the stored one whole; its elements start from DigitalIOStatus's
    // defaults and take only the keys they carry.
    std::vector<DigitalIOStatus> DI;
    std::vector<DigitalIOStatus> DO;
    std::vector<Alarm> fatals;
    std::vector<Alarm> errors;
    std::vector<Alarm> warnings;
    std::vector<Alarm> notices;
    std::string current_map;
    std::string vehicle_id;
    std::string create_on;
    double requestVoltage = 0;
    double requestCurrent = 0;
    bool brake = false;
    bool soft_emc = false;
    // Nested objects are updated key by key rather than replaced: a task_status_package without
    // percentage keeps the previous percentage.
    RobotStatusTaskStatusPackage task_status_package;
    // A frame can carry a whole map document. It is merged into the stored map by AgvMapDataType's
    // rules, and each list it carries replaces the stored list.
    AgvMapDataType map;
    int reloc_status = 0;
    int loadmap_status = 0;
    int slam_status = 0;
    std::string robot_note;
    std::string current_map_md5;
    RobotStatusCurrentLock current_lock;
    double confidence = 0;
    // Integer lists are checked element by element: [1, 2.5] stores {1, 2}, while [1e10] raises,
    // since 1e10 parses as a float beyond int's range.
    std::vector<int> correction_errs;
    std::vector<double> reliabilities;
    bool in_forbidden_area = false;
    int loc_state = 0;
    double similarity = 0;
    int update_reason = 0;
    double battery_temp = 0;
    std::string battery_user_data;
    int battery_cycle = 0;
    double voltage = 0;
    double current = 0;
    double r_vx = 0;
    double r_vy = 0;
    double r_w = 0;
    double r_steer = 0;
    double r_spin = 0;
    std::vector<double> r_steer_angles;
    int di_max_node = 0;
    int do_max_node = 0;
    RobotTaskListStatus task_list_status; // no key: never filled from a frame
    double odo = 0;
    double today_odo = 0;
    // Unsigned 64-bit: a float must truncate into [0, 2^64) or the read raises, so -1.0 fails
    // while 0.9 stores 0.
    std::uint64_t time = 0;
    std::uint64_t total_time = 0;
    double spin = 0;
    std::vector<RobotStatusMotor> motor_info;
    bool is_stop = false;
    bool detect_skid = false;
    std::vector<double> steer_angles;
    double target_x = 0;
    double target_y = 0;
    RobotStatusFork fork;
    std::string move_status_info;
    std::vector<std::string> area_ids;
    double block_x = 0;
    double block_y = 0;
    int block_reason = 0;
    int block_id = 0;
    bool slowed = false;
    double slow_x = 0;
    double slow_y = 0;
    int slow_reason = 0;
    int slow_id = 0;
    int task_status = 0;
    int task_type = 0;
    double target_dist = 0;
    std::string target_id;
    std::string target_label;
    std::vector<double> target_point;
    std::vector<std::string> finished_path;
    std::vector<std::string> unfinished_path;
    RobotStatusRoller roller;
    RobotStatusJack jack;
    double yaw = 0;
    double roll = 0;
    double pitch = 0;
    std::vector<int> rfids;
    std::vector<RobotStatusPGV> pgvs;
    std::vector<double> peripheral_data;
    bool driver_emc = false;
    bool src_release = false;
    double controller_humi = 0;
    double controller_voltage = 0;
    bool manual_charge = false;
    bool auto_charge = false;
    bool electric = false;
    std::string ssid;
    int rssi = 0;
    std::string ap_addr;
    int dispatch_mode = 0;
};

// Also applied to each element when DI or DO is filled.
inline void from_json(const nlohmann::json& j, DigitalIOStatus& r)
{
    KIVO_JSON_FIELD(j, r, id);
    KIVO_JSON_FIELD(j, r, source);
    KIVO_JSON_FIELD(j, r, status);
    KIVO_JSON_FIELD(j, r, valid);
}

inline void from_json(const nlohmann::json& j, Alarm& r)
{
    KIVO_JSON_FIELD(j, r, code);
    KIVO_JSON_FIELD(j, r, times);
    KIVO_JSON_FIELD(j, r, desc);
}

// Declaration order; the frame's "ret_code" and "status" are not members.
inline void from_json(const nlohmann::json& j, RobotPushData& r)
{
    // A throw from any key stops the read at that point, leaving every later member as it was.
    KIVO_JSON_FIELD(j, r, controller_temp);
    KIVO_JSON_FIELD(j, r, x);
    KIVO_JSON_FIELD(j, r, y);
    KIVO_JSON_FIELD(j, r, angle);
    KIVO_JSON_FIELD(j, r, current_station);
    KIVO_JSON_FIELD(j, r, vx);
    KIVO_JSON_FIELD(j, r, vy);
    KIVO_JSON_FIELD(j, r, w);
    KIVO_JSON_FIELD(j, r, steer);
    KIVO_JSON_FIELD(j, r, blocked);
    KIVO_JSON_FIELD(j, r, battery_level);
    KIVO_JSON_FIELD(j, r, charging);
    KIVO_JSON_FIELD(j, r, emergency);
    KIVO_JSON_FIELD(j, r, DI);
    KIVO_JSON_FIELD(j, r, DO);
    KIVO_JSON_FIELD(j, r, fatals);
    KIVO_JSON_FIELD(j, r, errors);
    KIVO_JSON_FIELD(j, r, warnings);
    KIVO_JSON_FIELD(j, r, notices);
    KIVO_JSON_FIELD(j, r, current_map);
    KIVO_JSON_FIELD(j, r, vehicle_id);
    KIVO_JSON_FIELD(j, r, create_on);
    KIVO_JSON_FIELD(j, r, requestVoltage);
    KIVO_JSON_FIELD(j, r, requestCurrent);
    KIVO_JSON_FIELD(j, r, brake);
    KIVO_JSON_FIELD(j, r, soft_emc);
    KIVO_JSON_FIELD(j, r, task_status_package);
    KIVO_JSON_FIELD(j, r, map);
    KIVO_JSON_FIELD(j, r, reloc_status);
    KIVO_JSON_FIELD(j, r, loadmap_status);
    KIVO_JSON_FIELD(j, r, slam_status);
    KIVO_JSON_FIELD(j, r, robot_note);
    KIVO_JSON_FIELD(j, r, current_map_md5);
    KIVO_JSON_FIELD(j, r, current_lock);
    KIVO_JSON_FIELD(j, r, confidence);
    KIVO_JSON_FIELD(j, r, correction_errs);
    KIVO_JSON_FIELD(j, r, reliabilities);
    KIVO_JSON_FIELD(j, r, in_forbidden_area);
    KIVO_JSON_FIELD(j, r, loc_state);
    KIVO_JSON_FIELD(j, r, similarity);
    KIVO_JSON_FIELD(j, r, update_reason);
    KIVO_JSON_FIELD(j, r, battery_temp);
    KIVO_JSON_FIELD(j, r, battery_user_data);
    KIVO_JSON_FIELD(j, r, battery_cycle);
    KIVO_JSON_FIELD(j, r, voltage);
    KIVO_JSON_FIELD(j, r, current);
    KIVO_JSON_FIELD(j, r, r_vx);
    KIVO_JSON_FIELD(j, r, r_vy);
    KIVO_JSON_FIELD(j, r, r_w);
    KIVO_JSON_FIELD(j, r, r_steer);
    KIVO_JSON_FIELD(j, r, r_spin);
    KIVO_JSON_FIELD(j, r, r_steer_angles);
    KIVO_JSON_FIELD(j, r, di_max_node);
    KIVO_JSON_FIELD(j, r, do_max_node);
    KIVO_JSON_FIELD(j, r, odo);
    KIVO_JSON_FIELD(j, r, today_odo);
    KIVO_JSON_FIELD(j, r, time);
    KIVO_JSON_FIELD(j, r, total_time);
    KIVO_JSON_FIELD(j, r, spin);
    KIVO_JSON_FIELD(j, r, motor_info);
    KIVO_JSON_FIELD(j, r, is_stop);
    KIVO_JSON_FIELD(j, r, detect_skid);
    KIVO_JSON_FIELD(j, r, steer_angles);
    KIVO_JSON_FIELD(j, r, target_x);
    KIVO_JSON_FIELD(j, r, target_y);
    KIVO_JSON_FIELD(j, r, fork);
    KIVO_JSON_FIELD(j, r, move_status_info);
    KIVO_JSON_FIELD(j, r, area_ids);
    KIVO_JSON_FIELD(j, r, block_x);
    KIVO_JSON_FIELD(j, r, block_y);
    KIVO_JSON_FIELD(j, r, block_reason);
    KIVO_JSON_FIELD(j, r, block_id);
    KIVO_JSON_FIELD(j, r, slowed);
    KIVO_JSON_FIELD(j, r, slow_x);
    KIVO_JSON_FIELD(j, r, slow_y);
    KIVO_JSON_FIELD(j, r, slow_reason);
    KIVO_JSON_FIELD(j, r, slow_id);
    KIVO_JSON_FIELD(j, r, task_status);
    KIVO_JSON_FIELD(j, r, task_type);
    KIVO_JSON_FIELD(j, r, target_dist);
    KIVO_JSON_FIELD(j, r, target_id);
    KIVO_JSON_FIELD(j, r, target_label);
    KIVO_JSON_FIELD(j, r, target_point);
    KIVO_JSON_FIELD(j, r, finished_path);
    KIVO_JSON_FIELD(j, r, unfinished_path);
    KIVO_JSON_FIELD(j, r, roller);
    KIVO_JSON_FIELD(j, r, jack);
    KIVO_JSON_FIELD(j, r, yaw);
    KIVO_JSON_FIELD(j, r, roll);
    KIVO_JSON_FIELD(j, r, pitch);
    KIVO_JSON_FIELD(j, r, rfids);
    KIVO_JSON_FIELD(j, r, pgvs);
    KIVO_JSON_FIELD(j, r, peripheral_data);
    KIVO_JSON_FIELD(j, r, driver_emc);
    KIVO_JSON_FIELD(j, r, src_release);
    KIVO_JSON_FIELD(j, r, controller_humi);
    KIVO_JSON_FIELD(j, r, controller_voltage);
    KIVO_JSON_FIELD(j, r, manual_charge);
    KIVO_JSON_FIELD(j, r, auto_charge);
    KIVO_JSON_FIELD(j, r, electric);
    KIVO_JSON_FIELD(j, r, ssid);
    // An int, unlike the neighbouring ssid and ap_addr strings; a signal value sent as text raises
    // a type error.
    KIVO_JSON_FIELD(j, r, rssi);
    KIVO_JSON_FIELD(j, r, ap_addr);
    KIVO_JSON_FIELD(j, r, dispatch_mode);
}
