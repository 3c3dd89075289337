/*
 * Checks how RobotTaskGoTarget and RobotTaskListStatus turn into JSON through the record_json
 * conversions. A default target must give exactly fifteen members with typed zero values, and a
 * filled one must give back every value it holds. A vector of targets must convert element by
 * element. The test sorts the expected key list before comparing it with the keys the object
 * yields, so the object must iterate its keys in sorted order.
 */
#include <vehicle_client/records/task.h>

#include "record_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace record_json;

namespace {

// The fifteen member names a target must write. A sorted copy is what gets compared, so the order
// written here is not itself checked.
const std::vector<std::string> kKeys = {"id",          "source_id",  "task_id", "angle",    "method",
                                        "max_speed",   "max_wspeed", "max_acc", "max_wacc", "duration",
                                        "orientation", "spin",       "delay",   "rot_dir",  "skill_name"};

// Collects member names in the order items() walks the object. The caller asserts an object first,
// so the names are real keys.
std::vector<std::string> keysOf(const json& j)
{
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    return keys;
}

TEST(TaskRecords, DefaultTargetWritesAllFifteenMembers)
{
    const json j = RobotTaskGoTarget{};
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j.size(), 15u);
    std::vector<std::string> sorted = kKeys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keysOf(j), sorted);

    // Text members default to empty strings, not null.
    for (const char* key : {"id", "source_id", "task_id", "method", "skill_name"}) EXPECT_EQ(j.at(key), "") << key;
    for (const char* key : {"angle", "max_speed", "max_wspeed", "max_acc", "max_wacc", "duration", "orientation"}) {
        // The type check matters: an integer 0 would compare equal to 0.0 and pass the next line.
        EXPECT_TRUE(j.at(key).is_number_float()) << key;
        EXPECT_EQ(j.at(key), 0.0) << key;
    }
    EXPECT_TRUE(j.at("delay").is_number_integer());
    EXPECT_TRUE(j.at("rot_dir").is_number_integer());
    EXPECT_EQ(j.at("spin"), false);
}

TEST(TaskRecords, FilledTargetWritesEveryValue)
{
    RobotTaskGoTarget t;
    t.id = "LM9";
    t.source_id = "LM1";
    t.task_id = "t-1";
    t.angle = 1.5;
    t.method = "backward";
    t.max_speed = 0.5;
    // The lowest 32-bit int held as a double. The expected text keeps its .0, so the value must
    // stay a float when dumped.
    t.max_wspeed = -2147483648.0;
    t.max_acc = 0.25;
    // Integer literals are assigned to double members here and below. The expected object spells
    // them 3.0 and -1.0.
    t.max_wacc = 3;
    t.duration = 4.5;
    t.orientation = -1;
    t.spin = true;
    t.delay = 200;
    t.rot_dir = -1;
    t.skill_name = "GotoSpecifiedPose";

    const json expected = json::parse(R"({"id": "LM9", "source_id": "LM1", "task_id": "t-1", "angle": 1.5,
        "method": "backward", "max_speed": 0.5, "max_wspeed": -2147483648.0, "max_acc": 0.25, "max_wacc": 3.0,
        "duration": 4.5, "orientation": -1.0, "spin": true, "delay": 200, "rot_dir": -1,
        "skill_name": "GotoSpecifiedPose"})");
    EXPECT_EQ(json(t), expected);
    // Value equality lets 3 and 3.0 pass. Comparing the dumps also pins number kinds and key
    // order.
    EXPECT_EQ(json(t).dump(), expected.dump());

    // A list of targets serialises element by element, in order.
    const json list = std::vector<RobotTaskGoTarget>{t, RobotTaskGoTarget{}};
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].at("id"), "LM9");
    // The default target in the list still writes all fifteen members.
    EXPECT_EQ(list[1].size(), 15u);
}

TEST(TaskRecords, TaskListStatusDefaults)
{
    // A default list status asks for no robot status and names no list.
    const RobotTaskListStatus status;
    EXPECT_FALSE(status.with_robot_status);
    EXPECT_EQ(status.task_list_name, "");
}

} // namespace
