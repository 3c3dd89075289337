/*
 * Records for the replies to the status requests, with their from_json overloads. Each overload
 * reads every present key into the record in place through json_fields::read, and absent keys keep
 * what the record held. Nested lists such as features and containers are rebuilt from the received
 * array, element by element. Info, Location, Block, Relocation and Map read the reply fields
 * first, while Emergency and Task read them last. That order decides which fields are already
 * stored when a mistyped key throws.
 */
#pragma once

#include <vehicle_client/records/json_fields.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Replies of the status group. Every top-level record ends with the common
// reply fields ret_code, create_on and err_msg.

struct RobotFeatureData {
    std::string name;
    // Only JSON true or false converts; a 1 or "true" raises a type error.
    bool active = false;
    std::string expiry_date;
};

struct RobotStatusInfo {
    std::string id;
    std::string vehicle_id;
    std::string robot_note;
    std::string version;
    std::string model;
    std::string dsp_version;
    std::string gyro_version;
    std::string map_version;
    std::string model_version;
    std::string netprotocol_version;
    std::string modbus_version;
    std::string current_map;
    std::string current_map_md5;
    std::string model_md5;
    std::string ssid;
    // A float rssi truncates: -55.6 stores -55, while 3e9 raises because it is not below
    // 2147483648.
    int rssi = 0;
    std::string ap_addr;
    std::string current_ip;
    std::string MAC;
    std::string echoid_type;
    std::string echoid;
    // Each element starts from RobotFeatureData's defaults before its keys are read.
    std::vector<RobotFeatureData> features;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct RobotStatusLocation {
    double x = 0;
    double y = 0;
    double angle = 0;
    double confidence = 0;
    std::string current_station;
    std::string last_station;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct RobotStatusBlock {
    bool blocked = false;
    int block_reason = 0;
    double block_x = 0;
    double block_y = 0;
    int block_ultrasonic_id = 0;
    int block_di = 0;
    int block_id = 0;
    bool slowed = false;
    int slow_reason = 0;
    double slow_x = 0;
    double slow_y = 0;
    int slow_ultrasonic_id = 0;
    int slow_di = 0;
    int slow_id = 0;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct RobotStatusEmergency {
    bool emergency = false;
    bool driver_emc = false;
    bool electric = false;
    bool soft_emc = false;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct ContainerData {
    std::string container_name;
    std::string desc;
    std::string goods_id;
    bool has_goods = false;
};

struct RobotStatusTask {
    int task_status = 0;
    int task_type = 0;
    std::string target_id;
    // Stored as received, at any length; no count of coordinates is enforced.
    std::vector<double> target_point;
    std::vector<std::string> finished_path;
    std::vector<std::string> unfinished_path;
    std::string move_status_info;
    std::vector<ContainerData> containers;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct RobotStatusRelocation {
    int reloc_status = 0;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct RobotStatusMap {
    std::string current_map;
    // Must be a JSON array of strings. A non-string element raises a type error, and the stored
    // list keeps its earlier contents.
    std::vector<std::string> maps;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

// Keys are read in the order below; it only decides which type error comes first.

inline void from_json(const nlohmann::json& j, RobotFeatureData& r)
{
    KIVO_JSON_FIELD(j, r, name);
    KIVO_JSON_FIELD(j, r, active);
    KIVO_JSON_FIELD(j, r, expiry_date);
}

inline void from_json(const nlohmann::json& j, RobotStatusInfo& r)
{
    // Reply fields come first, so a non-numeric ret_code throws before any identity field is
    // stored.
    json_fields::readReplyFields(j, r);
    KIVO_JSON_FIELD(j, r, id);
    KIVO_JSON_FIELD(j, r, vehicle_id);
    KIVO_JSON_FIELD(j, r, robot_note);
    KIVO_JSON_FIELD(j, r, version);
    KIVO_JSON_FIELD(j, r, model);
    KIVO_JSON_FIELD(j, r, dsp_version);
    KIVO_JSON_FIELD(j, r, gyro_version);
    KIVO_JSON_FIELD(j, r, map_version);
    KIVO_JSON_FIELD(j, r, model_version);
    KIVO_JSON_FIELD(j, r, netprotocol_version);
    KIVO_JSON_FIELD(j, r, modbus_version);
    KIVO_JSON_FIELD(j, r, current_map);
    KIVO_JSON_FIELD(j, r, current_map_md5);
    KIVO_JSON_FIELD(j, r, model_md5);
    KIVO_JSON_FIELD(j, r, ssid);
    KIVO_JSON_FIELD(j, r, rssi);
    KIVO_JSON_FIELD(j, r, ap_addr);
    KIVO_JSON_FIELD(j, r, current_ip);
    KIVO_JSON_FIELD(j, r, MAC);
    KIVO_JSON_FIELD(j, r, echoid_type);
    KIVO_JSON_FIELD(j, r, echoid);
    KIVO_JSON_FIELD(j, r, features);
}

inline void from_json(const nlohmann::json& j, RobotStatusLocation& r)
{
    json_fields::readReplyFields(j, r);
    KIVO_JSON_FIELD(j, r, x);
    KIVO_JSON_FIELD(j, r, y);
    KIVO_JSON_FIELD(j, r, angle);
    KIVO_JSON_FIELD(j, r, confidence);
    KIVO_JSON_FIELD(j, r, current_station);
    KIVO_JSON_FIELD(j, r, last_station);
}

inline void from_json(const nlohmann::json& j, RobotStatusBlock& r)
{
    json_fields::readReplyFields(j, r);
    KIVO_JSON_FIELD(j, r, blocked);
    KIVO_JSON_FIELD(j, r, block_reason);
    KIVO_JSON_FIELD(j, r, block_x);
    KIVO_JSON_FIELD(j, r, block_y);
    KIVO_JSON_FIELD(j, r, block_ultrasonic_id);
    KIVO_JSON_FIELD(j, r, block_di);
    KIVO_JSON_FIELD(j, r, block_id);
    KIVO_JSON_FIELD(j, r, slowed);
    KIVO_JSON_FIELD(j, r, slow_reason);
    KIVO_JSON_FIELD(j, r, slow_x);
    KIVO_JSON_FIELD(j, r, slow_y);
    KIVO_JSON_FIELD(j, r, slow_ultrasonic_id);
    KIVO_JSON_FIELD(j, r, slow_di);
    KIVO_JSON_FIELD(j, r, slow_id);
}

inline void from_json(const nlohmann::json& j, RobotStatusEmergency& r)
{
    // Status keys first and reply fields last, as only RobotStatusTask also does among this file's
    // top-level overloads.
    KIVO_JSON_FIELD(j, r, emergency);
    KIVO_JSON_FIELD(j, r, driver_emc);
    KIVO_JSON_FIELD(j, r, electric);
    KIVO_JSON_FIELD(j, r, soft_emc);
    json_fields::readReplyFields(j, r);
}

inline void from_json(const nlohmann::json& j, ContainerData& r)
{
    KIVO_JSON_FIELD(j, r, container_name);
    KIVO_JSON_FIELD(j, r, desc);
    KIVO_JSON_FIELD(j, r, goods_id);
    KIVO_JSON_FIELD(j, r, has_goods);
}

inline void from_json(const nlohmann::json& j, RobotStatusTask& r)
{
    KIVO_JSON_FIELD(j, r, task_status);
    KIVO_JSON_FIELD(j, r, task_type);
    KIVO_JSON_FIELD(j, r, target_id);
    KIVO_JSON_FIELD(j, r, target_point);
    KIVO_JSON_FIELD(j, r, finished_path);
    KIVO_JSON_FIELD(j, r, unfinished_path);
    KIVO_JSON_FIELD(j, r, move_status_info);
    KIVO_JSON_FIELD(j, r, containers);
    json_fields::readReplyFields(j, r);
}

inline void from_json(const nlohmann::json& j, RobotStatusRelocation& r)
{
    json_fields::readReplyFields(j, r);
    KIVO_JSON_FIELD(j, r, reloc_status);
}

inline void from_json(const nlohmann::json& j, RobotStatusMap& r)
{
    json_fields::readReplyFields(j, r);
    // maps is read before current_map, the reverse of declaration order, so a bad maps array
    // throws before current_map is stored.
    KIVO_JSON_FIELD(j, r, maps);
    KIVO_JSON_FIELD(j, r, current_map);
}
