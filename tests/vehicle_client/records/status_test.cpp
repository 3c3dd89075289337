/*
 * Checks how the status reply records (info, location, block, emergency, task, relocation and map)
 * are read from JSON through nlohmann::json get and get_to. Two full replies, kFullInfo and
 * kFullTask, give keys their values. Later tests reread them into filled records to show that
 * absent keys and non-object input change nothing, while a present list replaces the old one. The
 * last tests fix which numbers are coerced and which values raise kTypeError or kNumberDoesNotFit.
 * Through what a failed read leaves behind, they also fix the order in which keys are read.
 */
#include <vehicle_client/records/status.h>

#include "record_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace record_json;

namespace {

// Every RobotStatusInfo key is set. The second feature holds only "name", so its active and
// expiry_date must come out as defaults.
const char* const kFullInfo = R"({
  "id": "id-1", "vehicle_id": "AGV-07", "robot_note": "note", "version": "v3.4", "model": "carrier",
  "dsp_version": "dsp", "gyro_version": "gyro", "map_version": "map-v", "model_version": "model-v",
  "netprotocol_version": "net-v", "modbus_version": "modbus-v", "current_map": "warehouse-a",
  "current_map_md5": "md5-map", "model_md5": "md5-model", "ssid": "plant-wifi", "rssi": -61,
  "ap_addr": "ap", "current_ip": "127.0.0.9", "MAC": "00:11", "echoid_type": "echo-t", "echoid": "echo",
  "features": [{"name": "f1", "active": true, "expiry_date": "2030"}, {"name": "f2"}],
  "ret_code": 0, "create_on": "created", "err_msg": "none"
})";

// ret_code is 1 here but 0 in kFullInfo, which lets the absent-keys test tell each reply's kept
// ret_code apart.
const char* const kFullTask = R"({
  "task_status": 2, "task_type": 3, "target_id": "LM9", "target_point": [1.5, -2.5, 0.25],
  "finished_path": ["LM1"], "unfinished_path": ["LM5", "LM9"], "move_status_info": "moving",
  "containers": [{"container_name": "c1", "desc": "bin", "goods_id": "g1", "has_goods": true}],
  "ret_code": 1, "create_on": "t", "err_msg": "e"
})";

TEST(StatusRecords, InfoReadsEveryKey)
{
    const auto info = read<RobotStatusInfo>(kFullInfo);
    // The member order here must match the expected list below, since the two vectors are compared
    // element by element.
    const std::vector<std::string> strings = {info.id,
                                              info.vehicle_id,
                                              info.robot_note,
                                              info.version,
                                              info.model,
                                              info.dsp_version,
                                              info.gyro_version,
                                              info.map_version,
                                              info.model_version,
                                              info.netprotocol_version,
                                              info.modbus_version,
                                              info.current_map,
                                              info.current_map_md5,
                                              info.model_md5,
                                              info.ssid,
                                              info.ap_addr,
                                              info.current_ip,
                                              info.MAC,
                                              info.echoid_type,
                                              info.echoid,
                                              info.create_on,
                                              info.err_msg};
    const std::vector<std::string> expected = {
        "id-1",      "AGV-07", "note",     "v3.4",        "carrier", "dsp",       "gyro",       "map-v",
        "model-v",   "net-v",  "modbus-v", "warehouse-a", "md5-map", "md5-model", "plant-wifi", "ap",
        "127.0.0.9", "00:11",  "echo-t",   "echo",        "created", "none"};
    EXPECT_EQ(strings, expected);
    EXPECT_EQ(info.rssi, -61);
    EXPECT_EQ(info.ret_code, 0);
    ASSERT_EQ(info.features.size(), 2u);
    EXPECT_EQ(info.features[0].name, "f1");
    EXPECT_TRUE(info.features[0].active);
    EXPECT_EQ(info.features[0].expiry_date, "2030");
    EXPECT_EQ(info.features[1].name, "f2");
    // f2 had no active or expiry_date key, so these are the element defaults: false and empty.
    EXPECT_FALSE(info.features[1].active);
    EXPECT_EQ(info.features[1].expiry_date, "");
}

TEST(StatusRecords, LocationBlockEmergencyReadEveryKey)
{
    // Every location key gets its own value. ret_code is given but not checked here.
    const auto loc = read<RobotStatusLocation>(R"({"x": 1.5, "y": -2.5, "angle": 0.75, "confidence": 0.9,
        "current_station": "LM3", "last_station": "LM2", "ret_code": 0, "create_on": "c", "err_msg": "m"})");
    EXPECT_EQ(loc.x, 1.5);
    EXPECT_EQ(loc.y, -2.5);
    EXPECT_EQ(loc.angle, 0.75);
    EXPECT_EQ(loc.confidence, 0.9);
    EXPECT_EQ(loc.current_station, "LM3");
    EXPECT_EQ(loc.last_station, "LM2");
    EXPECT_EQ(loc.create_on, "c");
    EXPECT_EQ(loc.err_msg, "m");

    const auto block = read<RobotStatusBlock>(R"({"blocked": true, "block_reason": 1, "block_x": 2.5,
        "block_y": 3.5, "block_ultrasonic_id": 4, "block_di": 5, "block_id": 6, "slowed": true,
        "slow_reason": 7, "slow_x": 8.5, "slow_y": 9.5, "slow_ultrasonic_id": 10, "slow_di": 11,
        "slow_id": 12, "ret_code": 13})");
    EXPECT_TRUE(block.blocked);
    EXPECT_TRUE(block.slowed);
    EXPECT_EQ(block.block_x, 2.5);
    EXPECT_EQ(block.block_y, 3.5);
    EXPECT_EQ(block.slow_x, 8.5);
    EXPECT_EQ(block.slow_y, 9.5);
    // The block ints 1 to 13 used here are all distinct, so a key read into the wrong member fails
    // the row.
    const std::vector<int> ints = {block.block_reason, block.block_ultrasonic_id, block.block_di, block.block_id,
                                   block.slow_reason,  block.slow_ultrasonic_id,  block.slow_di,  block.slow_id,
                                   block.ret_code};
    EXPECT_EQ(ints, (std::vector<int>{1, 4, 5, 6, 7, 10, 11, 12, 13}));

    const auto emc = read<RobotStatusEmergency>(
        R"({"emergency": true, "driver_emc": true, "electric": true, "soft_emc": true, "ret_code": 0})");
    EXPECT_TRUE(emc.emergency && emc.driver_emc && emc.electric && emc.soft_emc);

    // An emergency reply without "emergency" must not read as an emergency stop.
    EXPECT_FALSE(read<RobotStatusEmergency>(R"({"driver_emc": true, "ret_code": 0})").emergency);
}

TEST(StatusRecords, TaskRelocationMapReadEveryKey)
{
    const auto task = read<RobotStatusTask>(kFullTask);
    EXPECT_EQ(task.task_status, 2);
    EXPECT_EQ(task.task_type, 3);
    EXPECT_EQ(task.target_id, "LM9");
    EXPECT_EQ(task.target_point, (std::vector<double>{1.5, -2.5, 0.25}));
    EXPECT_EQ(task.finished_path, (std::vector<std::string>{"LM1"}));
    EXPECT_EQ(task.unfinished_path, (std::vector<std::string>{"LM5", "LM9"}));
    EXPECT_EQ(task.move_status_info, "moving");
    ASSERT_EQ(task.containers.size(), 1u);
    EXPECT_EQ(task.containers[0].container_name, "c1");
    EXPECT_EQ(task.containers[0].desc, "bin");
    EXPECT_EQ(task.containers[0].goods_id, "g1");
    EXPECT_TRUE(task.containers[0].has_goods);
    EXPECT_EQ(task.ret_code, 1);

    const auto reloc = read<RobotStatusRelocation>(R"({"reloc_status": 3, "ret_code": 0, "err_msg": "m"})");
    EXPECT_EQ(reloc.reloc_status, 3);
    EXPECT_EQ(reloc.err_msg, "m");

    const auto map = read<RobotStatusMap>(R"({"current_map": "b", "maps": ["a", "b"], "ret_code": 0})");
    EXPECT_EQ(map.current_map, "b");
    EXPECT_EQ(map.maps, (std::vector<std::string>{"a", "b"}));
}

// With only ret_code present, each other member stays at its default.
TEST(StatusRecords, OnlyRetCodeGivesDefaults)
{
    const auto info = read<RobotStatusInfo>(R"({"ret_code": 0})");
    EXPECT_EQ(info.ret_code, 0);
    EXPECT_EQ(info.id, "");
    EXPECT_EQ(info.current_map, "");
    EXPECT_EQ(info.rssi, 0);
    EXPECT_TRUE(info.features.empty());

    const auto task = read<RobotStatusTask>(R"({"ret_code": 0})");
    EXPECT_EQ(task.task_status, 0);
    EXPECT_TRUE(task.target_point.empty());
    EXPECT_TRUE(task.containers.empty());
}

// Absent keys, and values that are not objects, leave a filled record as it was.
TEST(StatusRecords, AbsentKeysKeepPreviousValues)
{
    // Covers an object naming only ret_code and four non-object JSON values.
    for (const char* text : {R"({"ret_code": 5})", "null", "[1, 2]", "42", R"("text")"}) {
        SCOPED_TRACE(text);
        auto info = read<RobotStatusInfo>(kFullInfo);
        auto task = read<RobotStatusTask>(kFullTask);
        const json input = json::parse(text);
        input.get_to(info);
        input.get_to(task);

        // A non-object sets nothing, so ret_code keeps kFullInfo's 0 and kFullTask's 1. The object
        // case sets both to 5.
        const int expectedCode = input.is_object() ? 5 : 0;
        EXPECT_EQ(info.ret_code, expectedCode);
        EXPECT_EQ(info.id, "id-1");
        EXPECT_EQ(info.rssi, -61);
        EXPECT_EQ(info.create_on, "created");
        EXPECT_EQ(info.features.size(), 2u);
        EXPECT_EQ(task.ret_code, input.is_object() ? 5 : 1);
        EXPECT_EQ(task.task_status, 2);
        EXPECT_EQ(task.target_point.size(), 3u);
        EXPECT_EQ(task.containers.size(), 1u);
    }
}

// containers and target_point are replaced, and finished_path becomes the two given names.
// unfinished_path is not named, so it keeps ["LM5", "LM9"].
TEST(StatusRecords, PresentListReplacesTheOldOne)
{
    auto task = read<RobotStatusTask>(kFullTask);
    json::parse(R"({"containers": [{"goods_id": "g2"}], "target_point": [], "finished_path": ["LM7", "LM8"]})")
        .get_to(task);
    ASSERT_EQ(task.containers.size(), 1u);
    // A fresh element, not the old one updated in place.
    EXPECT_EQ(task.containers[0].container_name, "");
    EXPECT_EQ(task.containers[0].goods_id, "g2");
    EXPECT_FALSE(task.containers[0].has_goods);
    // An empty list in the input empties target_point rather than being skipped.
    EXPECT_TRUE(task.target_point.empty());
    EXPECT_EQ(task.finished_path, (std::vector<std::string>{"LM7", "LM8"}));
    EXPECT_EQ(task.unfinished_path, (std::vector<std::string>{"LM5", "LM9"}));
}

TEST(StatusRecords, NumberCoercionsAndTypeErrors)
{
    // rssi is the value the fresh record holds after the attempt. Failed cases expect 0, showing
    // nothing was written.
    struct Case {
        const char* text;
        int error;
        int rssi;
    };
    // rssi drops a fraction toward zero: 3.7 gives 3 and -3.7 gives -3, and true gives 1. A string
    // or null for rssi, null or a number for current_map, and null, an object or a bad element for
    // features all raise kTypeError. 1e300 raises kNumberDoesNotFit.
    const std::vector<Case> cases = {
        {R"({"rssi": 3.7})", 0, 3},
        {R"({"rssi": -3.7})", 0, -3},
        {R"({"rssi": true})", 0, 1},
        {R"({"rssi": "3"})", kTypeError, 0},
        {R"({"rssi": null})", kTypeError, 0},
        {R"({"current_map": null})", kTypeError, 0},
        {R"({"current_map": 7})", kTypeError, 0},
        {R"({"features": null})", kTypeError, 0},
        {R"({"features": {"name": "f"}})", kTypeError, 0},
        {R"({"features": [{"active": 1}]})", kTypeError, 0},
        {R"({"rssi": 1e300})", kNumberDoesNotFit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh record per case keeps rssi at its default 0 unless this case writes it.
        RobotStatusInfo info;
        EXPECT_EQ(errorId([&] { json::parse(c.text).get_to(info); }), c.error);
        EXPECT_EQ(info.rssi, c.rssi);
    }

    // The other records follow the same rules: a bool key rejects an int, and a double key rejects
    // a string or bool but accepts an int.
    EXPECT_EQ(errorId([] { read<RobotStatusBlock>(R"({"blocked": 1})"); }), kTypeError);
    EXPECT_EQ(errorId([] { read<RobotStatusLocation>(R"({"x": "1"})"); }), kTypeError);
    EXPECT_EQ(read<RobotStatusLocation>(R"({"x": 2})").x, 2.0);
    EXPECT_EQ(errorId([] { read<RobotStatusLocation>(R"({"x": true})"); }), kTypeError);
}

// Keys read before a type error keep their new values, so the partial record
// shows the reading order.
TEST(StatusRecords, ReadingOrder)
{
    RobotStatusInfo info;
    // ret_code 4 and id "x" are in place after model rejects 1, so both are read before model.
    EXPECT_EQ(errorId([&] { json::parse(R"({"id": "x", "ret_code": 4, "model": 1})").get_to(info); }), kTypeError);
    EXPECT_EQ(info.ret_code, 4);
    EXPECT_EQ(info.id, "x");

    RobotStatusEmergency emc;
    // soft_emc is set even though the string ret_code fails, so soft_emc is read before ret_code.
    EXPECT_EQ(errorId([&] { json::parse(R"({"soft_emc": true, "ret_code": "0"})").get_to(emc); }), kTypeError);
    EXPECT_TRUE(emc.soft_emc);

    RobotStatusMap map;
    // current_map rejects 1, yet maps and err_msg are already written, so both are read before
    // current_map.
    EXPECT_EQ(errorId([&] { json::parse(R"({"current_map": 1, "maps": ["a"], "err_msg": "m"})").get_to(map); }),
              kTypeError);
    EXPECT_EQ(map.err_msg, "m");
    EXPECT_EQ(map.maps, (std::vector<std::string>{"a"}));
}

} // namespace
