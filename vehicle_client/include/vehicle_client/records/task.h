#pragma once

#include <nlohmann/json.hpp>

#include <string>

// One target of a target list; sent, never read back.
struct RobotTaskGoTarget {
    std::string id;
    std::string source_id;
    std::string task_id;
    double angle = 0;
    std::string method;
    double max_speed = 0;
    double max_wspeed = 0;
    double max_acc = 0;
    double max_wacc = 0;
    double duration = 0;
    double orientation = 0;
    bool spin = false;
    int delay = 0;
    int rot_dir = 0;
    std::string skill_name;
};

// Written as two body members by the task-list status request; no mapping of its own.
struct RobotTaskListStatus {
    bool with_robot_status = false;
    std::string task_list_name;
};

// Every member goes out, whatever its value: the controller gets the whole target.
inline void to_json(nlohmann::json& j, const RobotTaskGoTarget& t)
{
    j = nlohmann::json{
        {"id", t.id},
        {"source_id", t.source_id},
        {"task_id", t.task_id},
        {"angle", t.angle},
        {"method", t.method},
        {"max_speed", t.max_speed},
        {"max_wspeed", t.max_wspeed},
        {"max_acc", t.max_acc},
        {"max_wacc", t.max_wacc},
        {"duration", t.duration},
        {"orientation", t.orientation},
        {"spin", t.spin},
        {"delay", t.delay},
        {"rot_dir", t.rot_dir},
        {"skill_name", t.skill_name},
    };
}
