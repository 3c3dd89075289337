/*
 * Checks how RobotPushData and the records nested in it are read from JSON through nlohmann::json
 * get and get_to. Most tests start from the full frame file, where each key has its own value.
 * They either compare every member or apply a second, smaller document with get_to and check what
 * changed. The second documents show the update rules: absent keys and non-object values leave
 * members alone, nested records are updated key by key, and a present list replaces the old one
 * with freshly defaulted elements. The last two tests pin down number coercions, the
 * json::exception ids for rejected values, and the order keys are read in, seen through what a
 * failed read has already written.
 */
#include <vehicle_client/records/push.h>

#include "record_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace record_json;

namespace {

// A frame with every key of the push record, each with a value of its own,
// plus keys the record does not name ("ret_code", "status", the task list).
json fullFrame()
{
    // The file is read as raw bytes through istreambuf_iterator. If it cannot be opened the text
    // is empty and json::parse throws, so every test that calls this fails.
    std::ifstream file(KIVO_PUSH_FULL_FRAME);
    return json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
}

// Members are compared by position against hand-written expected rows, so each expected list must
// follow the order its member vector is built in.
TEST(PushRecord, FullFrameFillsEveryMember)
{
    const auto push = fullFrame().get<RobotPushData>();

    // Gathering the doubles into one vector makes a failure report show the whole row at once
    // rather than stopping at the first wrong member.
    const std::vector<double> doubles = {push.controller_temp,
                                         push.x,
                                         push.y,
                                         push.angle,
                                         push.vx,
                                         push.vy,
                                         push.w,
                                         push.steer,
                                         push.battery_level,
                                         push.requestVoltage,
                                         push.requestCurrent,
                                         push.confidence,
                                         push.similarity,
                                         push.battery_temp,
                                         push.voltage,
                                         push.current,
                                         push.r_vx,
                                         push.r_vy,
                                         push.r_w,
                                         push.r_steer,
                                         push.r_spin,
                                         push.odo,
                                         push.today_odo,
                                         push.spin,
                                         push.target_x,
                                         push.target_y,
                                         push.block_x,
                                         push.block_y,
                                         push.slow_x,
                                         push.slow_y,
                                         push.target_dist,
                                         push.yaw,
                                         push.roll,
                                         push.pitch,
                                         push.controller_humi,
                                         push.controller_voltage};
    EXPECT_EQ(doubles,
              (std::vector<double>{41.5, 1.25, -2.5, 0.75, 0.4,  0.05, -0.2,  0.1,  0.87, 48.5,    12.25,  0.93,
                                   0.81, 28.5, 51.2, -3.5, 0.39, 0.04, -0.19, 0.09, 0.01, 12345.5, 321.25, 1.75,
                                   8.5,  -8.5, 2.5,  3.5,  4.5,  5.5,  6.25,  0.11, 0.02, 0.03,    35.5,   24.25}));

    // Several of these ints share values, so this row cannot catch every swap. For example,
    // block_reason and dispatch_mode are both 1, and reading one key into the other would still
    // pass.
    const std::vector<int> ints = {push.reloc_status,  push.loadmap_status, push.slam_status, push.loc_state,
                                   push.update_reason, push.battery_cycle,  push.di_max_node, push.do_max_node,
                                   push.block_reason,  push.block_id,       push.slow_reason, push.slow_id,
                                   push.task_status,   push.task_type,      push.rssi,        push.dispatch_mode};
    EXPECT_EQ(ints, (std::vector<int>{3, 1, 2, 4, 6, 311, 16, 12, 1, 21, 2, 22, 2, 3, -61, 1}));

    const std::vector<bool> flags = {push.blocked,     push.charging,          push.emergency,   push.brake,
                                     push.soft_emc,    push.in_forbidden_area, push.is_stop,     push.detect_skid,
                                     push.slowed,      push.driver_emc,        push.src_release, push.manual_charge,
                                     push.auto_charge, push.electric};
    // All 14 flags are true in the frame, so this shows each flag is set but cannot show a swap
    // between two flag keys.
    EXPECT_EQ(flags, std::vector<bool>(14, true));

    const std::vector<std::string> strings = {push.current_station,
                                              push.current_map,
                                              push.vehicle_id,
                                              push.create_on,
                                              push.robot_note,
                                              push.current_map_md5,
                                              push.battery_user_data,
                                              push.move_status_info,
                                              push.target_id,
                                              push.target_label,
                                              push.ssid,
                                              push.ap_addr};
    // Strings are compared verbatim, including the hex text and the colon-separated text, so
    // reading must not trim or reformat them.
    EXPECT_EQ(strings, (std::vector<std::string>{"LM3", "warehouse-a", "AGV-07", "2024-03-01T08:00:00.000Z", "line 2",
                                                 "0cc175b9c0f1b6a831c399e269772661", "pack-B", "moving", "LM9", "dock",
                                                 "plant-wifi", "00:11:22:33:44:55"}));

    // This passes only if time is read as an unsigned 64-bit integer, since a double cannot hold
    // 2^64−1 exactly.
    EXPECT_EQ(push.time, std::numeric_limits<std::uint64_t>::max());
    // 987654321012 is above 2^32, so total_time must be held in more than 32 bits.
    EXPECT_EQ(push.total_time, 987654321012u);
    // Lists of plain values keep their order and length, including the negative entry in
    // correction_errs.
    EXPECT_EQ(push.correction_errs, (std::vector<int>{1, -2, 3}));
    EXPECT_EQ(push.reliabilities, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(push.r_steer_angles, (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(push.steer_angles, (std::vector<double>{0.3, 0.4, 0.5}));
    EXPECT_EQ(push.area_ids, (std::vector<std::string>{"area-1", "area-2"}));
    EXPECT_EQ(push.target_point, (std::vector<double>{8.5, -8.5, 1.5}));
    EXPECT_EQ(push.finished_path, (std::vector<std::string>{"LM1", "LM3"}));
    EXPECT_EQ(push.unfinished_path, (std::vector<std::string>{"LM5", "LM9"}));
    EXPECT_EQ(push.rfids, (std::vector<int>{1001, 1002}));
    EXPECT_EQ(push.peripheral_data, (std::vector<double>{9.5, 8.5}));

    // ASSERT stops the test before indexing when the list is too short, so DI[1] below is never
    // read out of range.
    ASSERT_EQ(push.DI.size(), 2u);
    EXPECT_EQ(push.DI[0].id, 1);
    EXPECT_EQ(push.DI[0].source, "normal");
    EXPECT_TRUE(push.DI[0].status);
    EXPECT_TRUE(push.DI[0].valid);
    EXPECT_EQ(push.DI[1].id, 2);
    // DI[1].status is expected false while DI[0].status is true, so the two entries cannot have
    // been read from the same element.
    EXPECT_FALSE(push.DI[1].status);
    ASSERT_EQ(push.DO.size(), 1u);
    EXPECT_EQ(push.DO[0].id, 7);
    EXPECT_FALSE(push.DO[0].valid);

    ASSERT_EQ(push.fatals.size(), 1u);
    EXPECT_EQ(push.fatals[0].code, 50001);
    EXPECT_EQ(push.fatals[0].times, 2);
    EXPECT_EQ(push.fatals[0].desc, "motor driver fault");
    ASSERT_EQ(push.errors.size(), 2u);
    EXPECT_EQ(push.errors[1].code, 52101);
    // Expecting 0 also matches the default, so this check passes whether or not that element
    // carries a times key.
    EXPECT_EQ(push.errors[1].times, 0);
    ASSERT_EQ(push.warnings.size(), 1u);
    EXPECT_EQ(push.warnings[0].times, 7);
    ASSERT_EQ(push.notices.size(), 1u);
    // Non-ASCII UTF-8 text is kept byte for byte in desc.
    EXPECT_EQ(push.notices[0].desc, "空闲");

    // task_status_package is a nested record whose list elements carry their own task_id and
    // status.
    const RobotStatusTaskStatusPackage& package = push.task_status_package;
    EXPECT_EQ(package.closest_target, "LM5");
    EXPECT_EQ(package.source_name, "LM1");
    EXPECT_EQ(package.target_name, "LM9");
    EXPECT_EQ(package.percentage, 0.5);
    EXPECT_EQ(package.distance, 12.5);
    ASSERT_EQ(package.task_status_list.size(), 2u);
    EXPECT_EQ(package.task_status_list[1].task_id, "t-2");
    EXPECT_EQ(package.task_status_list[1].status, 4);
    EXPECT_EQ(package.info, "running");
    EXPECT_EQ(package.create_on, "pkg-time");
    EXPECT_EQ(package.err_msg, "pkg-msg");

    // Only a sample of the nested map is checked: its header name, one coordinate of maxPos, and
    // the sizes and one field of its point lists.
    EXPECT_EQ(push.map.header.mapName, "warehouse-a");
    EXPECT_EQ(push.map.header.maxPos.y, 40);
    EXPECT_EQ(push.map.normalPosList.size(), 2u);
    ASSERT_EQ(push.map.advancedPointList.size(), 1u);
    EXPECT_EQ(push.map.advancedPointList[0].dir, 1.5);

    const RobotStatusCurrentLock& lock = push.current_lock;
    EXPECT_TRUE(lock.locked);
    EXPECT_EQ(lock.ip, "127.0.0.1");
    EXPECT_EQ(lock.port, 59112);
    EXPECT_EQ(lock.type, 2);
    EXPECT_EQ(lock.nick_name, "orvi-robotics");
    // The .5 survives, so time_t is held as a floating value and not truncated.
    EXPECT_EQ(lock.time_t, 1709280000.5);
    EXPECT_EQ(lock.desc, "held");
    EXPECT_EQ(lock.create_on, "lock-time");
    EXPECT_EQ(lock.err_msg, "lock-msg");

    ASSERT_EQ(push.motor_info.size(), 1u);
    const RobotStatusMotor& motor = push.motor_info[0];
    EXPECT_EQ(motor.motor_name, "left");
    // The motor's ints and doubles are each compared as one row, in the order of the expected
    // vectors.
    EXPECT_EQ((std::vector<int>{motor.type, motor.can_router, motor.can_id, motor.error_code, motor.err, motor.encoder,
                                motor.ret_code}),
              (std::vector<int>{1, 2, 3, 8, 9, 11, 12}));
    EXPECT_EQ((std::vector<double>{motor.position, motor.speed, motor.current, motor.voltage, motor.temperature}),
              (std::vector<double>{4.5, 5.5, 6.5, 7.5, 10.5}));
    // The four motor flags are checked in one expression, so a failure does not say which flag was
    // false.
    EXPECT_TRUE(motor.stop && motor.emc && motor.passive && motor.calib);
    EXPECT_EQ(motor.create_on, "motor-time");
    EXPECT_EQ(motor.err_msg, "motor-msg");

    const RobotStatusFork& fork = push.fork;
    EXPECT_EQ(fork.fork_height, 0.6);
    EXPECT_TRUE(fork.fork_height_in_place && fork.fork_auto_flag && fork.forward_in_place);
    EXPECT_EQ(fork.forward_val, 0.15);
    EXPECT_EQ(fork.fork_pressure_actual, 2.25);
    EXPECT_EQ(fork.ret_code, 1);
    EXPECT_EQ(fork.create_on, "fork-time");
    EXPECT_EQ(fork.err_msg, "fork-msg");

    const RobotStatusRoller& roller = push.roller;
    EXPECT_TRUE(roller.roller_mode && roller.roller_enable && roller.roller_isFull && roller.roller_emc);
    EXPECT_EQ(roller.roller_state, 2);
    EXPECT_EQ(roller.roller_error_code, 3);
    EXPECT_EQ(roller.roller_speed, 0.8);
    EXPECT_EQ(roller.peripheral_data, std::vector<double>{1.5});
    EXPECT_EQ(roller.ret_code, 4);
    EXPECT_EQ(roller.create_on, "roller-time");
    EXPECT_EQ(roller.err_msg, "roller-msg");

    const RobotStatusJack& jack = push.jack;
    EXPECT_TRUE(jack.jack_mode && jack.jack_enable && jack.jack_isFull && jack.jack_emc);
    EXPECT_EQ(jack.jack_state, 5);
    EXPECT_EQ(jack.jack_error_code, 6);
    EXPECT_EQ(jack.jack_speed, 0.3);
    EXPECT_EQ(jack.jack_height, 0.05);
    EXPECT_EQ(jack.peripheral_data, (std::vector<double>{2.5, 3.5}));
    EXPECT_EQ(jack.ret_code, 7);
    EXPECT_EQ(jack.err_msg, "jack-msg");

    // pgvs is a list of records that each hold their own pgvs list. Both levels are asserted to
    // size 1 before indexing.
    ASSERT_EQ(push.pgvs.size(), 1u);
    EXPECT_EQ(push.pgvs[0].create_on, "pgv-time");
    EXPECT_EQ(push.pgvs[0].err_msg, "pgv-msg");
    ASSERT_EQ(push.pgvs[0].pgvs.size(), 1u);
    const PGVData& pgv = push.pgvs[0].pgvs[0];
    EXPECT_EQ((std::vector<int>{pgv.device_address, pgv.error_code, pgv.tag_diff_angle, pgv.tag_diff_x, pgv.tag_diff_y,
                                pgv.tag_value, pgv.warning_code}),
              (std::vector<int>{1, 2, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(pgv.is_DMT_detected && pgv.is_absolute_X_pos_valid);
    // 123456789012 is above 2^32, so data_nsec must be wider than 32 bits.
    EXPECT_EQ(pgv.header.data_nsec, 123456789012u);
    EXPECT_EQ(pgv.header.frame_id, "pgv");
    // pub_nsec and seq are strings, unlike data_nsec, so their numeric-looking text is kept as
    // text.
    EXPECT_EQ(pgv.header.pub_nsec, "99");
    EXPECT_EQ(pgv.header.seq, "5");
    EXPECT_EQ((std::vector<int>{pgv.pgv_info.func, pgv.pgv_info.r, pgv.pgv_info.x, pgv.pgv_info.y, pgv.pgv_info.z}),
              (std::vector<int>{1, 2, 3, 4, 5}));

    // No key fills the task-list member, whatever the frame holds.
    EXPECT_FALSE(push.task_list_status.with_robot_status);
    EXPECT_EQ(push.task_list_status.task_list_name, "");
}

// Reading {} leaves each member at its default: zero numbers, empty strings and lists, and false
// flags, down into nested records such as map and current_lock.
TEST(PushRecord, EmptyObjectGivesTheDefaultState)
{
    const auto push = read<RobotPushData>("{}");
    EXPECT_EQ(push.x, 0);
    EXPECT_EQ(push.current_map, "");
    EXPECT_FALSE(push.emergency);
    EXPECT_TRUE(push.DI.empty());
    EXPECT_TRUE(push.fatals.empty());
    EXPECT_EQ(push.time, 0u);
    EXPECT_EQ(push.map.ret_code, 0);
    EXPECT_TRUE(push.map.normalPosList.empty());
    EXPECT_FALSE(push.current_lock.locked);
    EXPECT_EQ(push.current_lock.type, 0);
    EXPECT_TRUE(push.task_status_package.task_status_list.empty());
    EXPECT_TRUE(push.pgvs.empty());
}

// Values that are not objects, and objects of unknown keys, read no key.
TEST(PushRecord, UnnamedKeysAndNonObjectsChangeNothing)
{
    // The cases are JSON null, an array, a number, a string, an object of keys the record does not
    // name, and nested objects that are empty or hold only a miscased key. Keys match
    // case-sensitively, so "X" is not "x" and "roller_isfull" is not "roller_isFull".
    for (const char* text : {"null", "[1, 2]", "3.5", R"("x")", R"({"status": false, "ret_code": 5, "X": 9})",
                             R"({"map": {}, "fork": {}, "roller": {"roller_isfull": false}})"}) {
        SCOPED_TRACE(text);
        // Each case starts from a freshly read full frame, so no case's result leaks into the
        // next.
        auto push = fullFrame().get<RobotPushData>();
        // get_to updates the existing record, so any member the text does not set must keep the
        // frame's value.
        json::parse(text).get_to(push);
        EXPECT_EQ(push.x, 1.25);
        EXPECT_EQ(push.DI.size(), 2u);
        EXPECT_EQ(push.map.header.mapName, "warehouse-a");
        EXPECT_EQ(push.map.normalPosList.size(), 2u);
        EXPECT_EQ(push.fork.fork_height, 0.6);
        EXPECT_TRUE(push.roller.roller_isFull);
        EXPECT_EQ(push.current_lock.nick_name, "orvi-robotics");
    }
}

// Embedded records are filled in place, lists replaced whole with fresh elements.
TEST(PushRecord, EmbeddedInPlaceListsReplaced)
{
    // The second document changes one key inside fork, empties one list inside map, replaces DI,
    // DO and rfids, and sets the lock type.
    auto push = fullFrame().get<RobotPushData>();
    json::parse(R"({"fork": {"fork_height": 2}, "map": {"normalPosList": []}, "DI": [{"id": 9}], "DO": [],
                    "current_lock": {"type": 300}, "rfids": [7]})")
        .get_to(push);
    EXPECT_EQ(push.fork.fork_height, 2);
    // forward_val keeps the frame's 0.15 because fork is updated key by key, not rebuilt.
    EXPECT_EQ(push.fork.forward_val, 0.15);
    EXPECT_TRUE(push.map.normalPosList.empty());
    // advancedPointList was not named inside map, so it keeps its one element while normalPosList
    // is emptied.
    EXPECT_EQ(push.map.advancedPointList.size(), 1u);
    ASSERT_EQ(push.DI.size(), 1u);
    EXPECT_EQ(push.DI[0].id, 9);
    // The new DI element starts from defaults, so the old first element's source "normal" and
    // status true are not carried over.
    EXPECT_EQ(push.DI[0].source, "");
    EXPECT_FALSE(push.DI[0].status);
    EXPECT_TRUE(push.DO.empty());
    // type takes 300 as 44 (300 − 256), the same result CoercionsAndTypeErrors expects. ip stays
    // because only type was given for the lock.
    EXPECT_EQ(push.current_lock.type, 44);
    EXPECT_EQ(push.current_lock.ip, "127.0.0.1");
    EXPECT_EQ(push.rfids, std::vector<int>{7});
}

// List elements built from objects that lack keys take defaults for the missing ones: fatals[0]
// gets desc "a" with code and times 0, and the task element gets status 0.
TEST(PushRecord, ElementsWithoutKeys)
{
    const auto push = read<RobotPushData>(R"({"fatals": [{"desc": "a"}, {}],
        "task_status_package": {"task_status_list": [{"task_id": "t"}]}})");
    ASSERT_EQ(push.fatals.size(), 2u);
    EXPECT_EQ(push.fatals[0].times, 0);
    EXPECT_EQ(push.fatals[0].code, 0);
    EXPECT_EQ(push.fatals[0].desc, "a");
    ASSERT_EQ(push.task_status_package.task_status_list.size(), 1u);
    EXPECT_EQ(push.task_status_package.task_status_list[0].task_id, "t");
    EXPECT_EQ(push.task_status_package.task_status_list[0].status, 0);
}

// Each error case reads into a fresh record and checks the json::exception id. errorId returns 0
// when nothing is thrown, which would fail the comparison.
TEST(PushRecord, CoercionsAndTypeErrors)
{
    struct Case {
        const char* text;
        int error;
    };
    // Type errors come from a bool key given a number, a double key given a string or bool, list
    // keys given null or an object, a list element of the wrong kind, and integer or floating keys
    // given strings. Numbers too large for an int key give kNumberDoesNotFit instead.
    const std::vector<Case> errors = {
        {R"({"blocked": 1})", kTypeError},
        {R"({"x": "1"})", kTypeError},
        {R"({"x": true})", kTypeError},
        {R"({"DI": null})", kTypeError},
        {R"({"DI": [{"status": 1}]})", kTypeError},
        {R"({"time": true})", kTypeError},
        {R"({"time": "1"})", kTypeError},
        {R"({"current_lock": {"time_t": "1"}})", kTypeError},
        {R"({"pgvs": [{"pgvs": [{"header": {"data_nsec": "12"}}]}]})", kTypeError},
        {R"({"motor_info": {}})", kTypeError},
        {R"({"map": {"normalPosList": {}}})", kTypeError},
        {R"({"area_ids": [1]})", kTypeError},
        {R"({"reloc_status": 1e300})", kNumberDoesNotFit},
        {R"({"rfids": [1e300]})", kNumberDoesNotFit},
        {R"({"current_lock": {"type": 256.5}})", kNumberDoesNotFit},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.text);
        // read throws from inside the lambda, and errorId catches the exception and returns its
        // id.
        EXPECT_EQ(errorId([&] { read<RobotPushData>(c.text); }), c.error);
    }

    // An int key accepts a bool as 0 or 1.
    EXPECT_EQ(read<RobotPushData>(R"({"reloc_status": true})").reloc_status, 1);
    // A fraction read into an int key is dropped: 2.9 gives 2.
    EXPECT_EQ(read<RobotPushData>(R"({"reloc_status": 2.9})").reloc_status, 2);
    // A double key accepts a JSON integer, though it rejects a bool in the cases above.
    EXPECT_EQ(read<RobotPushData>(R"({"x": 2})").x, 2.0);
    // The integer 300 becomes 44 (300 − 256), yet the fraction 256.5 was rejected above with
    // kNumberDoesNotFit.
    EXPECT_EQ(read<RobotPushData>(R"({"current_lock": {"type": 300}})").current_lock.type, 44);
    EXPECT_EQ(read<RobotPushData>(R"({"current_lock": {"type": true}})").current_lock.type, 1);
    // data_nsec accepts a JSON number even though the string "12" was rejected above.
    EXPECT_EQ(read<RobotPushData>(R"({"pgvs": [{"pgvs": [{"header": {"data_nsec": 12}}]}]})")
                  .pgvs[0]
                  .pgvs[0]
                  .header.data_nsec,
              12u);
}

// The member records' own reading orders: the partial record left by a type
// error shows which keys came first.
TEST(PushRecord, MemberReadingOrder)
{
    // A default lock has an empty desc, so finding "d" after the failure shows desc is read before
    // time_t.
    RobotStatusCurrentLock lock;
    EXPECT_EQ(errorId([&] { json::parse(R"({"time_t": "x", "desc": "d"})").get_to(lock); }), kTypeError);
    EXPECT_EQ(lock.desc, "d");

    RobotStatusRoller roller;
    // roller_mode rejects the integer 1, yet err_msg is already set, so err_msg is read before
    // roller_mode.
    EXPECT_EQ(errorId([&] { json::parse(R"({"roller_mode": 1, "err_msg": "e"})").get_to(roller); }), kTypeError);
    EXPECT_EQ(roller.err_msg, "e");

    RobotStatusJack jack;
    // create_on is already set when jack_mode rejects 1, so create_on comes first.
    EXPECT_EQ(errorId([&] { json::parse(R"({"jack_mode": 1, "create_on": "c"})").get_to(jack); }), kTypeError);
    EXPECT_EQ(jack.create_on, "c");

    RobotPushData push;
    // x is written before the string dispatch_mode fails, so x is read earlier.
    EXPECT_EQ(errorId([&] { json::parse(R"({"dispatch_mode": "1", "x": 3})").get_to(push); }), kTypeError);
    EXPECT_EQ(push.x, 3);
}

} // namespace
