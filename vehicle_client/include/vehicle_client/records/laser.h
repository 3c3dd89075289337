#pragma once

#include <vehicle_client/records/json_fields.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Reply of the laser status request: one scan per laser. Beam angles and the
// mounting yaw arrive in degrees and are held in radians.

struct BeamData {
    double angle = 0;
    double dist = 0;
    bool is_obstacle = false;
    bool is_virtual = false;
    double rssi = 0;
    bool valid = false;
};

struct LaserDeviceInfo {
    std::string device_name;
    double max_angle = 0;
    double min_angle = 0;
    double max_range = 0;
    double min_range = 0;
    double pub_step = 0;
    double real_step = 0;
    double scan_freq = 0;
    double time_increment = 0;
};

struct LaserDataHeader {
    std::string data_nsec;
    std::string frame_id;
    std::string pub_nsec;
    std::string seq;
};

struct LaserInstallInfo {
    bool upside = false;
    double x = 0;
    double y = 0;
    double z = 0;
    double yaw = 0;
};

struct LaserData {
    std::vector<BeamData> beams;
    LaserDeviceInfo device_info;
    LaserDataHeader header;
    LaserInstallInfo install_info;
};

struct RobotStatusLaser {
    std::vector<LaserData> lasers;
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
};

namespace laser_records {
// Multiplication first, then division: the exact radians its users expect.
inline double degreesToRadians(double degrees) { return 3.141592653589793 * degrees / 180; }
} // namespace laser_records

// The conversion runs whether or not "angle" was there, so an absent angle
// converts the previous value; an absent distance means no echo, 0.
inline void from_json(const nlohmann::json& j, BeamData& r)
{
    KIVO_JSON_FIELD(j, r, angle);
    r.angle = laser_records::degreesToRadians(r.angle);
    if (!KIVO_JSON_FIELD(j, r, dist)) r.dist = 0;
    KIVO_JSON_FIELD(j, r, is_obstacle);
    KIVO_JSON_FIELD(j, r, is_virtual);
    KIVO_JSON_FIELD(j, r, rssi);
    KIVO_JSON_FIELD(j, r, valid);
}

inline void from_json(const nlohmann::json& j, LaserDeviceInfo& r)
{
    KIVO_JSON_FIELD(j, r, device_name);
    KIVO_JSON_FIELD(j, r, max_angle);
    KIVO_JSON_FIELD(j, r, min_angle);
    KIVO_JSON_FIELD(j, r, max_range);
    KIVO_JSON_FIELD(j, r, min_range);
    KIVO_JSON_FIELD(j, r, pub_step);
    KIVO_JSON_FIELD(j, r, real_step);
    KIVO_JSON_FIELD(j, r, scan_freq);
    KIVO_JSON_FIELD(j, r, time_increment);
}

inline void from_json(const nlohmann::json& j, LaserDataHeader& r)
{
    KIVO_JSON_FIELD(j, r, data_nsec);
    KIVO_JSON_FIELD(j, r, frame_id);
    KIVO_JSON_FIELD(j, r, pub_nsec);
    KIVO_JSON_FIELD(j, r, seq);
}

inline void from_json(const nlohmann::json& j, LaserInstallInfo& r)
{
    KIVO_JSON_FIELD(j, r, upside);
    KIVO_JSON_FIELD(j, r, x);
    KIVO_JSON_FIELD(j, r, y);
    KIVO_JSON_FIELD(j, r, z);
    KIVO_JSON_FIELD(j, r, yaw);
    r.yaw = laser_records::degreesToRadians(r.yaw);
}

inline void from_json(const nlohmann::json& j, LaserData& r)
{
    KIVO_JSON_FIELD(j, r, beams);
    KIVO_JSON_FIELD(j, r, device_info);
    KIVO_JSON_FIELD(j, r, header);
    KIVO_JSON_FIELD(j, r, install_info);
}

inline void from_json(const nlohmann::json& j, RobotStatusLaser& r)
{
    KIVO_JSON_FIELD(j, r, lasers);
    json_fields::readReplyFields(j, r);
}
