/*
 * Records for the equipment and task objects that a push frame nests, each with a from_json that
 * fills it key by key through json_fields::read. Several records carry the common reply fields,
 * read through readReplyFields. The RobotStatusRoller and RobotStatusJack overloads read those
 * fields first, while the others read them last. That order sets which type error is raised first
 * and which fields are already stored when one is. The overloads call one another by member type:
 * RobotStatusPGV reaches PGVData, then its header and PGVInfo.
 */
#pragma once

#include <vehicle_client/records/json_fields.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The equipment and task records that a push frame embeds. Carried whole:
// nothing in the system reads them beyond copying the push record.

struct TaskData {
    std::string task_id;
    // An int: a float status truncates, so 2.9 stores 2.
    int status = 0;
};

struct RobotStatusTaskStatusPackage {
    std::string closest_target;
    std::string source_name;
    std::string target_name;
    double percentage = 0;
    double distance = 0;
    // Each element starts from TaskData's defaults, and the received array replaces the list
    // whole.
    std::vector<TaskData> task_status_list;
    std::string info;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

// The controller's control lock, taken under a nick name.
struct RobotStatusCurrentLock {
    bool locked = false;
    std::string ip;
    int port = 0;
    // A float here must truncate into [0, 256): 255.7 stores 255, while 256.0 raises out_of_range
    // 406, because the upper bound is (127 + 1) * 2.
    std::uint8_t type = 0;
    std::string nick_name;
    // Read from the key "time_t"; the overload reads it after desc, although it is declared before
    // it.
    double time_t = 0;
    std::string desc;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct RobotStatusFork {
    double fork_height = 0;
    bool fork_height_in_place = false;
    bool fork_auto_flag = false;
    double forward_val = 0;
    bool forward_in_place = false;
    double fork_pressure_actual = 0;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct RobotStatusRoller {
    bool roller_mode = false;
    int roller_state = 0;
    bool roller_enable = false;
    int roller_error_code = 0;
    bool roller_isFull = false;
    double roller_speed = 0;
    bool roller_emc = false;
    // Doubles are not range-checked; integer and float JSON numbers both convert.
    std::vector<double> peripheral_data;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct RobotStatusJack {
    bool jack_mode = false;
    int jack_state = 0;
    bool jack_enable = false;
    int jack_error_code = 0;
    bool jack_isFull = false;
    double jack_speed = 0;
    bool jack_emc = false;
    double jack_height = 0;
    std::vector<double> peripheral_data;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

struct RobotStatusMotor {
    std::string motor_name;
    int type = 0;
    int can_router = 0;
    int can_id = 0;
    double position = 0;
    double speed = 0;
    double current = 0;
    double voltage = 0;
    bool stop = false;
    int error_code = 0;
    int err = 0;
    bool emc = false;
    double temperature = 0;
    int encoder = 0;
    bool passive = false;
    bool calib = false;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

// data_nsec is a number here, unlike the laser header's.
struct PGVDataHeader {
    // A JSON string here raises a type error; a float must truncate into [0, 2^64).
    std::uint64_t data_nsec = 0;
    std::string frame_id;
    std::string pub_nsec;
    std::string seq;
};

struct PGVInfo {
    int func = 0;
    int r = 0;
    int x = 0;
    int y = 0;
    int z = 0;
};

struct PGVData {
    int device_address = 0;
    int error_code = 0;
    PGVDataHeader header;
    bool is_DMT_detected = false;
    bool is_absolute_X_pos_valid = false;
    PGVInfo pgv_info;
    int tag_diff_angle = 0;
    int tag_diff_x = 0;
    int tag_diff_y = 0;
    int tag_value = 0;
    int warning_code = 0;
};

struct RobotStatusPGV {
    std::vector<PGVData> pgvs;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

// Keys are read in the order below; it only decides which type error comes first.

inline void from_json(const nlohmann::json& j, TaskData& r)
{
    KIVO_JSON_FIELD(j, r, task_id);
    KIVO_JSON_FIELD(j, r, status);
}

inline void from_json(const nlohmann::json& j, RobotStatusTaskStatusPackage& r)
{
    KIVO_JSON_FIELD(j, r, closest_target);
    KIVO_JSON_FIELD(j, r, source_name);
    KIVO_JSON_FIELD(j, r, target_name);
    KIVO_JSON_FIELD(j, r, percentage);
    KIVO_JSON_FIELD(j, r, distance);
    KIVO_JSON_FIELD(j, r, task_status_list);
    KIVO_JSON_FIELD(j, r, info);
    json_fields::readReplyFields(j, r);
}

inline void from_json(const nlohmann::json& j, RobotStatusCurrentLock& r)
{
    KIVO_JSON_FIELD(j, r, locked);
    KIVO_JSON_FIELD(j, r, ip);
    KIVO_JSON_FIELD(j, r, port);
    KIVO_JSON_FIELD(j, r, type);
    KIVO_JSON_FIELD(j, r, nick_name);
    KIVO_JSON_FIELD(j, r, desc);
    KIVO_JSON_FIELD(j, r, time_t);
    json_fields::readReplyFields(j, r);
}

inline void from_json(const nlohmann::json& j, RobotStatusFork& r)
{
    KIVO_JSON_FIELD(j, r, fork_height);
    KIVO_JSON_FIELD(j, r, fork_height_in_place);
    KIVO_JSON_FIELD(j, r, fork_auto_flag);
    KIVO_JSON_FIELD(j, r, forward_val);
    KIVO_JSON_FIELD(j, r, forward_in_place);
    KIVO_JSON_FIELD(j, r, fork_pressure_actual);
    json_fields::readReplyFields(j, r);
}

inline void from_json(const nlohmann::json& j, RobotStatusRoller& r)
{
    // Reply fields come first here, unlike in the fork and motor records, so a bad ret_code throws
    // before any roller field is stored.
    json_fields::readReplyFields(j, r);
    KIVO_JSON_FIELD(j, r, roller_mode);
    KIVO_JSON_FIELD(j, r, roller_state);
    KIVO_JSON_FIELD(j, r, roller_enable);
    KIVO_JSON_FIELD(j, r, roller_error_code);
    KIVO_JSON_FIELD(j, r, roller_isFull);
    KIVO_JSON_FIELD(j, r, roller_speed);
    KIVO_JSON_FIELD(j, r, roller_emc);
    KIVO_JSON_FIELD(j, r, peripheral_data);
}

inline void from_json(const nlohmann::json& j, RobotStatusJack& r)
{
    // Same order as the roller record: reply fields before the jack fields.
    json_fields::readReplyFields(j, r);
    KIVO_JSON_FIELD(j, r, jack_mode);
    KIVO_JSON_FIELD(j, r, jack_state);
    KIVO_JSON_FIELD(j, r, jack_enable);
    KIVO_JSON_FIELD(j, r, jack_error_code);
    KIVO_JSON_FIELD(j, r, jack_isFull);
    KIVO_JSON_FIELD(j, r, jack_speed);
    KIVO_JSON_FIELD(j, r, jack_emc);
    KIVO_JSON_FIELD(j, r, jack_height);
    KIVO_JSON_FIELD(j, r, peripheral_data);
}

inline void from_json(const nlohmann::json& j, RobotStatusMotor& r)
{
    KIVO_JSON_FIELD(j, r, motor_name);
    KIVO_JSON_FIELD(j, r, type);
    KIVO_JSON_FIELD(j, r, can_router);
    KIVO_JSON_FIELD(j, r, can_id);
    KIVO_JSON_FIELD(j, r, position);
    KIVO_JSON_FIELD(j, r, speed);
    KIVO_JSON_FIELD(j, r, current);
    KIVO_JSON_FIELD(j, r, voltage);
    KIVO_JSON_FIELD(j, r, stop);
    KIVO_JSON_FIELD(j, r, error_code);
    KIVO_JSON_FIELD(j, r, err);
    KIVO_JSON_FIELD(j, r, emc);
    KIVO_JSON_FIELD(j, r, temperature);
    KIVO_JSON_FIELD(j, r, encoder);
    KIVO_JSON_FIELD(j, r, passive);
    KIVO_JSON_FIELD(j, r, calib);
    json_fields::readReplyFields(j, r);
}

inline void from_json(const nlohmann::json& j, PGVDataHeader& r)
{
    KIVO_JSON_FIELD(j, r, data_nsec);
    KIVO_JSON_FIELD(j, r, frame_id);
    KIVO_JSON_FIELD(j, r, pub_nsec);
    KIVO_JSON_FIELD(j, r, seq);
}

inline void from_json(const nlohmann::json& j, PGVInfo& r)
{
    KIVO_JSON_FIELD(j, r, func);
    // The record parameter is itself named r, so this reads the key "r" into the member r.r.
    KIVO_JSON_FIELD(j, r, r);
    KIVO_JSON_FIELD(j, r, x);
    KIVO_JSON_FIELD(j, r, y);
    KIVO_JSON_FIELD(j, r, z);
}

inline void from_json(const nlohmann::json& j, PGVData& r)
{
    KIVO_JSON_FIELD(j, r, device_address);
    KIVO_JSON_FIELD(j, r, error_code);
    KIVO_JSON_FIELD(j, r, header);
    KIVO_JSON_FIELD(j, r, is_DMT_detected);
    KIVO_JSON_FIELD(j, r, is_absolute_X_pos_valid);
    KIVO_JSON_FIELD(j, r, pgv_info);
    KIVO_JSON_FIELD(j, r, tag_diff_angle);
    KIVO_JSON_FIELD(j, r, tag_diff_x);
    KIVO_JSON_FIELD(j, r, tag_diff_y);
    KIVO_JSON_FIELD(j, r, tag_value);
    KIVO_JSON_FIELD(j, r, warning_code);
}

inline void from_json(const nlohmann::json& j, RobotStatusPGV& r)
{
    // Each element of pgvs goes through PGVData's overload; the reply fields are read afterwards.
    KIVO_JSON_FIELD(j, r, pgvs);
    json_fields::readReplyFields(j, r);
}
