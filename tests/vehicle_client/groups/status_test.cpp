/*
 * Checks each status request of KivoagvStatus against the fake controller, one table row per case.
 * A row gives the call, the request type it must send, the body it must carry, the reply the
 * controller gives, the result as text, and what the logger must hold afterwards. The text
 * overloads turn each record type into its ret_code plus a field or two, so a record result is
 * checked with one string comparison like a plain code. Rows are grouped by how each operation
 * treats its reply: records, codes with a -1 fallback, codes that must be present, and checks that
 * write two lines. Separate tests cover an unconnected client and the mapping from task-state
 * names back to numbers.
 */
#include <vehicle_client/kivoagv_status.h>

#include "group_table.h"

using namespace group_table;
using S = KivoagvStatus;

// The records, seen through their code and a field or two.
std::string text(const RobotStatusInfo& r) { return "ret_code " + text(r.ret_code) + " map " + r.current_map; }
// Only the station stands for the location record, so a default record reads as "ret_code -1 at "
// with nothing after it.
std::string text(const RobotStatusLocation& r) { return "ret_code " + text(r.ret_code) + " at " + r.current_station; }
// Renders the block flag as a word, so a default record reads "free", as in the rows for -1 and
// for an unexpected code.
std::string text(const RobotStatusBlock& r)
{
    return "ret_code " + text(r.ret_code) + (r.blocked ? " blocked" : " free");
}
// Shows only how many lasers there are, not their contents; a default record reads "lasers 0", as
// in the no-reply row.
std::string text(const RobotStatusLaser& r)
{
    // The size is cast to int so the count goes through the same text overload that renders the
    // codes.
    return "ret_code " + text(r.ret_code) + " lasers " + text(static_cast<int>(r.lasers.size()));
}
std::string text(const RobotStatusEmergency& r)
{
    return "ret_code " + text(r.ret_code) + (r.emergency ? " emergency" : " clear");
}
// Shows reloc_status, which makes visible that a reply without ret_code is not read into the
// record: the reply {"reloc_status":3} still yields "reloc 0".
std::string text(const RobotStatusRelocation& r)
{
    return "ret_code " + text(r.ret_code) + " reloc " + text(r.reloc_status);
}
// Adds the current map name and the number of maps.
// {"current_map":"f","maps":["f","g"],"ret_code":0} gives "ret_code 0 map f of 2".
std::string text(const RobotStatusMap& r)
{
    return "ret_code " + text(r.ret_code) + " map " + r.current_map + " of " + text(static_cast<int>(r.maps.size()));
}

namespace {

// Builds the two lines a check operation writes on success: the command line with its type, then
// the reply dump. checkLines(1750, "null") gives "AGVStatus  status_check command = 1750" and then
// "Succeed! response_json:null", each ending in a newline. The double space is part of the
// expected text.
std::string checkLines(int type, const std::string& dump)
{
    return "AGVStatus  status_check command = " + std::to_string(type) + "\nSucceed! response_json:" + dump + "\n";
}

using StatusTable = GroupTable<S>;

// Edge cases the rows pin down. For record operations, a code that is neither 0 nor -1, such as 2
// or the string "0", leaves the record at its default with ret_code -1 and logs the method name
// followed by the dump, with no newline. A floating 0.0 counts as 0. For plain-code operations,
// 2.9 is truncated to 2 and a string code raises. For required-code operations, a missing code or
// a missing reply raises a type error. For check operations, model and downloadfile give 0
// whatever the code.
TEST_F(StatusTable, EveryOperation)
{
    // clang-format off
    run({
        // record replies
        {"info: 0 reads the record", call(&S::robot_status_info_req), 1000, kNone, R"({"current_map":"hall","ret_code":0})", "ret_code 0 map hall", ""},
        {"info: -1", call(&S::robot_status_info_req), 1000, kNone, kFailure, "ret_code -1 map ", failed("AGVControl status_info")},
        {"info: nested 100,000 deep raises as no JSON, with its line", call(&S::robot_status_info_req), 1000, kNone, nestedReply(R"("ret_code":2,)"), kParseError, refusedTooDeep(1000)},
        {"loc: -1", call(&S::robot_status_loc_req), 1004, kNone, kFailure, "ret_code -1 at ", failed("AGVControl status_loc")},
        {"loc: 0.0 reads the record", call(&S::robot_status_loc_req), 1004, kNone, R"({"current_station":"LM1","ret_code":0.0})", "ret_code 0 at LM1", ""},
        {"block: other code writes name and dump, no line end", call(&S::robot_status_block_req), 1006, kNone, R"({"blocked":true,"ret_code":2})", "ret_code -1 free", R"(robot_status_block_req{"blocked":true,"ret_code":2})"},
        {"block: -1", call(&S::robot_status_block_req), 1006, kNone, kFailure, "ret_code -1 free", failed("AGVControl status_block")},
        {"laser: no reply", call(&S::robot_status_laser_req), 1009, kNone, kNoReply, "ret_code -1 lasers 0", ""},
        {"laser: -1", call(&S::robot_status_laser_req), 1009, kNone, kFailure, "ret_code -1 lasers 0", failed("AGVControl status_laser")},
        {"emergency: 0", call(&S::robot_status_emergency_req), 1012, kNone, R"({"emergency":true,"ret_code":0})", "ret_code 0 emergency", ""},
        {"emergency: -1", call(&S::robot_status_emergency_req), 1012, kNone, kFailure, "ret_code -1 clear", failed("AGVControl status_emergency")},
        {"reloc: no ret_code", call(&S::robot_status_reloc_req), 1021, kNone, R"({"reloc_status":3})", "ret_code -1 reloc 0", ""},
        {"reloc: -1", call(&S::robot_status_reloc_req), 1021, kNone, kFailure, "ret_code -1 reloc 0", failed("AGVControl status_reloc")},
        {"map: 0", call(&S::robot_status_map_req), 1300, kNone, R"({"current_map":"f","maps":["f","g"],"ret_code":0})", "ret_code 0 map f of 2", ""},
        {"map: -1", call(&S::robot_status_map_req), 1300, kNone, kFailure, "ret_code -1 map  of 0", failed("AGVControl status_map")},
        {"map: a member of the wrong type raises", call(&S::robot_status_map_req), 1300, kNone, R"({"maps":"f","ret_code":0})", kTypeError, ""},
        {"map: a string code is an unexpected code", call(&S::robot_status_map_req), 1300, kNone, R"({"ret_code":"0"})", "ret_code -1 map  of 0", R"(robot_status_map_req{"ret_code":"0"})"},

        // code replies, fallback -1
        {"run: -1", call(&S::robot_status_run_req), 1002, kNone, kFailure, "-1", failed("AGVControl status_run")},
        {"run: no ret_code", call(&S::robot_status_run_req), 1002, kNone, R"({"x":1})", "-1", ""},
        {"speed: -1", call(&S::robot_status_speed_req), 1005, kNone, kFailure, "-1", failed("AGVControl status_speed")},
        {"speed: no reply", call(&S::robot_status_speed_req), 1005, kNone, kNoReply, "-1", ""},
        {"battery: -1", call(&S::robot_status_battery_req), 1007, kNone, kFailure, "-1", failed("AGVControl status_battery")},
        {"battery: an error code passes", call(&S::robot_status_battery_req), 1007, kNone, R"({"ret_code":40020})", "40020", ""},
        {"path: -1.0 is -1", call(&S::robot_status_path_req), 1010, kNone, R"({"ret_code":-1.0})", "-1", failed("AGVControl status_path")},
        {"area: -1", call(&S::robot_status_area_req), 1011, kNone, kFailure, "-1", failed("AGVControl status_area")},
        {"area: a string code raises, unlogged", call(&S::robot_status_area_req), 1011, kNone, R"({"ret_code":"-1"})", kTypeError, ""},
        {"io: -1", call(&S::robot_status_io_req), 1013, kNone, kFailure, "-1", failed("AGVControl status_io")},
        {"io: a floating code is truncated", call(&S::robot_status_io_req), 1013, kNone, R"({"ret_code":2.9})", "2", ""},
        {"io: an empty body raises", call(&S::robot_status_io_req), 1013, kNone, "", kParseError, ""},
        {"imu: -1", call(&S::robot_status_imu_req), 1014, kNone, kFailure, "-1", failed("AGVControl status_imu")},
        {"rfid: -1", call(&S::robot_status_rfid_req), 1015, kNone, kFailure, "-1", failed("AGVControl status_rfid")},
        {"ultrasonic: -1", call(&S::robot_status_ultrasonic_req), 1016, kNone, kFailure, "-1", failed("AGVControl status_ultrasonic")},
        {"pgv: -1", call(&S::robot_status_pgv_req), 1017, kNone, kFailure, "-1", failed("AGVControl status_pgv")},
        {"encoder: -1", call(&S::robot_status_encoder_req), 1018, kNone, kFailure, "-1", failed("AGVControl status_encoder")},
        {"slam: -1", call(&S::robot_status_slam_req), 1025, kNone, kFailure, "-1", failed("AGVControl status_slam")},
        {"jack: -1", call(&S::robot_status_jack_req), 1027, kNone, kFailure, "-1", failed("AGVControl status_jack")},
        {"fork: -1", call(&S::robot_status_fork_req), 1028, kNone, kFailure, "-1", failed("AGVControl status_fork")},
        {"roller: -1", call(&S::robot_status_roller_req), 1029, kNone, kFailure, "-1", failed("AGVControl status_roller")},
        {"dispatch: -1", call(&S::robot_status_dispatch_req), 1030, kNone, kFailure, "-1", failed("AGVControl status_dispatch")},
        {"motor: -1", call(&S::robot_status_motor_req), 1040, kNone, kFailure, "-1", failed("AGVControl status_motor")},
        {"alarm: -1", call(&S::robot_status_alarm_req), 1050, kNone, kFailure, "-1", failed("AGVControl status_alarm")},
        {"current lock: -1", call(&S::robot_status_current_lock_req), 1060, kNone, kFailure, "-1", failed("AGVControl status_current")},
        {"all1: keys, laser, beams", [](S& s) { return text(s.robot_status_all1_req({"a", "b"}, true, false)); }, 1100, R"({"keysreturn_laser":["a","b"],"return_beams3D":false,"return_laser":true})", kFailure, "-1", failed("AGVControl status_all1")},
        {"all1: no keys is an empty array", [](S& s) { return text(s.robot_status_all1_req({}, false, true)); }, 1100, R"({"keysreturn_laser":[],"return_beams3D":true,"return_laser":false})", R"({"ret_code":0})", "0", ""},
        {"all2", [](S& s) { return text(s.robot_status_all2_req(true)); }, 1101, R"({"return_laser":true})", kFailure, "-1", failed("AGVControl status_all2")},
        {"all3", call(&S::robot_status_all3_req), 1102, kNone, kFailure, "-1", failed("AGVControl status_all3")},

        // required-code replies
        {"task package: no ids is the empty object", [](S& s) { return text(s.robot_status_task_status_package_req({})); }, 1110, kNone, R"({"ret_code":0})", "0", ""},
        {"task package: one id", [](S& s) { return text(s.robot_status_task_status_package_req({"t1"})); }, 1110, R"({"task_ids":["t1"]})", kFailure, "-1", failed("AGVControl status_task_status_package")},
        {"station: -1", call(&S::robot_status_station_req), 1301, kNone, kFailure, "-1", failed("AGVControl status_station")},
        {"station: no ret_code raises", call(&S::robot_status_station_req), 1301, kNone, R"({"stations":[]})", kTypeError, ""},
        {"station: no reply raises", call(&S::robot_status_station_req), 1301, kNone, kNoReply, kTypeError, ""},
        {"mapmd5: names", [](S& s) { return text(s.robot_status_mapmd5_req({"a", "b"})); }, 1302, R"({"map_names":["a","b"]})", R"({"ret_code":7})", "7", ""},
        {"mapmd5: no names is an empty array", [](S& s) { return text(s.robot_status_mapmd5_req({})); }, 1302, R"({"map_names":[]})", kFailure, "-1", failed("AGVControl status_mapmd5")},
        {"params: plug-in and parameter", [](S& s) { return text(s.robot_status_params_req("nav", "speed")); }, 1400, R"({"param":"speed","plugin":"nav"})", R"({"ret_code":3})", "3", ""},
        {"params: plug-in only", [](S& s) { return text(s.robot_status_params_req("nav", "")); }, 1400, R"({"plugin":"nav"})", kFailure, "-1", failed("AGVControl status_params")},
        {"params: neither is the empty object", [](S& s) { return text(s.robot_status_params_req("", "")); }, 1400, kNone, R"({"ret_code":0})", "0", ""},
        {"params: parameter only is null", [](S& s) { return text(s.robot_status_params_req("", "speed")); }, 1400, "null", R"({"ret_code":0})", "0", ""},

        // check replies
        {"model: 0 whatever the code", call(&S::robot_status_model_req), 1500, kNone, kFailure, "0", checkLines(1500, kFailure)},
        {"canframe: no reply dumps null", call(&S::robot_status_canframe_req), 1750, kNone, kNoReply, "0", checkLines(1750, "null")},
        {"gnsscheck: -1 replaces the second line", [](S& s) { return text(s.robot_status_gnsscheck_req("g1")); }, 1760, R"({"id":"g1"})", kFailure, "-1", "AGVStatus  status_check command = 1760\n" + failed("AGVControl status_gnsscheck")},
        {"gnsscheck: a code is returned", [](S& s) { return text(s.robot_status_gnsscheck_req("g1")); }, 1760, R"({"id":"g1"})", R"({"ret_code":5})", "5", checkLines(1760, R"({"ret_code":5})")},
        {"gnsscheck: no ret_code raises after its lines", [](S& s) { return text(s.robot_status_gnsscheck_req("")); }, 1760, R"({"id":""})", kNone, kTypeError, checkLines(1760, R"({"ret_code":null})")},
        {"downloadfile: 0 whatever the code", [](S& s) { return text(s.robot_status_downloadfile_req("map", "/m/a.smap")); }, 1800, R"({"file_path":"/m/a.smap","type":"map"})", R"({"ret_code":9})", "0", checkLines(1800, R"({"ret_code":9})")},
        {"removefile: the code", [](S& s) { return text(s.robot_status_removefile_req("log", "x")); }, 1801, R"({"file_path":"x","type":"log"})", kFailure, "-1", checkLines(1801, kFailure)},
        {"removefile: no ret_code raises after both lines", [](S& s) { return text(s.robot_status_removefile_req("log", "x")); }, 1801, R"({"file_path":"x","type":"log"})", kNone, kTypeError, checkLines(1801, kNone)},
        {"submaps list", [](S& s) { return text(s.robot_status_submaps_list_req("hall")); }, 1802, R"({"map_name":"hall"})", R"({"ret_code":0})", "0", checkLines(1802, R"({"ret_code":0})")},
        {"submaps list: no reply raises", [](S& s) { return text(s.robot_status_submaps_list_req("hall")); }, 1802, R"({"map_name":"hall"})", kNoReply, kTypeError, checkLines(1802, "null")},
    });
    // clang-format on
}

// The task-state request returns the state's name rather than the code. Any code other than -1
// still leads to the state being read: ret_code 1 with task_status 2 gives RUNNING. States 7 and
// -1 fall outside the seven names and give UNKNOWN. With no ret_code or no reply the result is
// "-1". Loadmap takes a bare number as its result, but an object with code 0 gives -1 and is
// logged.
TEST_F(StatusTable, TaskStateAndLoadMap)
{
    // Every task-state request must carry this exact body, whatever the reply.
    const std::string simple = R"({"simple":true})";
    // clang-format off
    run({
        {"task: 0 and state 4", call(&S::robot_status_task_req), 1020, simple, R"({"ret_code":0,"task_status":4})", text("COMPLETED"), ""},
        {"task: any other code still names the state", call(&S::robot_status_task_req), 1020, simple, R"({"ret_code":1,"task_status":2})", text("RUNNING"), ""},
        {"task: the last state", call(&S::robot_status_task_req), 1020, simple, R"({"ret_code":0,"task_status":6})", text("CANCELED"), ""},
        {"task: no state is NONE", call(&S::robot_status_task_req), 1020, simple, R"({"ret_code":0})", text("NONE"), ""},
        {"task: no ret_code", call(&S::robot_status_task_req), 1020, simple, R"({"task_status":4})", text("-1"), ""},
        {"task: no reply", call(&S::robot_status_task_req), 1020, simple, kNoReply, text("-1"), ""},
        {"task: -1", call(&S::robot_status_task_req), 1020, simple, kFailure, text("-1"), failed("AGVControl status_task")},
        {"task: a state past the table", call(&S::robot_status_task_req), 1020, simple, R"({"ret_code":0,"task_status":7})", text("UNKNOWN"), ""},
        {"task: a negative state", call(&S::robot_status_task_req), 1020, simple, R"({"ret_code":0,"task_status":-1})", text("UNKNOWN"), ""},
        {"task: a state of the wrong type raises", call(&S::robot_status_task_req), 1020, simple, R"({"ret_code":0,"task_status":"4"})", kTypeError, ""},

        {"loadmap: a bare number is the result", call(&S::robot_status_loadmap_req), 1022, kNone, "5", "5", ""},
        {"loadmap: 0 writes name and dump, no line end", call(&S::robot_status_loadmap_req), 1022, kNone, R"({"ret_code":0})", "-1", R"(robot_status_loadmap_req{"ret_code":0})"},
        {"loadmap: -1", call(&S::robot_status_loadmap_req), 1022, kNone, kFailure, "-1", failed("AGVControl status_loadmap")},
        {"loadmap: an object without code raises", call(&S::robot_status_loadmap_req), 1022, kNone, R"({"loading":true})", kTypeError, ""},
        {"loadmap: no reply raises", call(&S::robot_status_loadmap_req), 1022, kNone, kNoReply, kTypeError, ""},
    });
    // clang-format on
}

// The operations with their own reply handling write nothing before the
// exchange, so an unconnected client leaves no line behind.
TEST(StatusNotConnected, RaisesBeforeAnyLine)
{
    // Parameterless members go through call(). gnsscheck takes an id, so it is wrapped in a lambda
    // that also turns its result into text.
    expectEachRaisesNotLogined<S>({call(&S::robot_status_task_req), call(&S::robot_status_loadmap_req),
                                   call(&S::robot_status_model_req),
                                   [](S& s) { return text(s.robot_status_gnsscheck_req("g1")); }});
}

// The number back from each name the task state request gives; the texts
// that stand for no state have none.
TEST(TaskStatusOf, EveryNameAndNoOther)
{
    // The position in this array is the number a name comes back as: NONE is 0 and CANCELED is 6.
    // This matches the rows above, where task_status 4 reads COMPLETED and 6 reads CANCELED.
    const char* const names[] = {"NONE", "WAITING", "RUNNING", "SUSPENDED", "COMPLETED", "FAILED", "CANCELED"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(S::taskStatusOf(names[i]), i) << names[i];
    // The lookup takes only exact names. Lower-case "running" has no number, and neither do the
    // texts the request gives for no state: "-1", the unknown-state text and the empty string.
    for (const char* other : {"-1", S::kUnknownTaskState, "", "running"})
        EXPECT_EQ(S::taskStatusOf(other), std::nullopt) << other;
}

} // namespace
