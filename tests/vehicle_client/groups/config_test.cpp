/*
 * Table tests for the configuration client's requests, one row per case, each giving a call, the
 * request type and body it should send, the controller's reply, the returned value as text and
 * what is written to standard output. The rows pin down how each kind of reply is read: a missing
 * ret_code, ret_code 0, -1, another code, a code of the wrong JSON type, no reply, and bodies that
 * are not JSON. Map download and the release and GNSS requests read more than the code, so they
 * have tables of their own. A last test checks that the same calls raise when nothing is
 * connected.
 */
#include <vehicle_client/kivoagv_config.h>

#include "group_table.h"

using namespace group_table;
using C = KivoagvConfig;

// Flattens a downloaded map into one line the table can compare: its code, map name and count of
// normal points. The two-point map reply in MapDownload gives "ret_code 0 map hall points 2", and
// a failed download gives an empty name and 0 points.
std::string text(const AgvMapDataType& map)
{
    return "ret_code " + text(map.ret_code) + " map " + map.header.mapName + " points " +
           text(static_cast<int>(map.normalPosList.size()));
}

namespace {

// The expected output when a reply is dumped: name, colon, the reply as received, newline;
// dumped("robot_config_lock_req", kOk) is "robot_config_lock_req: {"ret_code":0}" plus a newline.
std::string dumped(const std::string& name, const std::string& reply) { return name + ": " + reply + "\n"; }
// A reply with code 0: the rows show it is returned as "0" and dumped, where a reply with no
// ret_code also returns "0" but writes nothing.
const std::string kOk = R"({"ret_code":0})";

// One value of each kind, all different, so a row shows which member a type word picks: "int"
// sends 7, "double" 0.5, "string" "fast" and "bool" true.
RobotSetParameters parameters()
{
    RobotSetParameters values;
    values.int_value = 7;
    values.double_value = 0.5;
    values.string_value = "fast";
    values.bool_value = true;
    return values;
}

using ConfigTable = GroupTable<C>;

// Calls that return the reply's code. The first five rows fix the rule for one of them: no
// ret_code gives 0 silently, -1 writes only the failure line, any other number is dumped and
// returned (40003 comes back as "40003"), and a string code raises a type error after its dump.
// The other rows check the bodies: an empty obstacle name sends no body while an empty motor name
// is sent as "", the obstacle corners go as doubles (1 as 1.0), and the CAN id 0x181 goes as 385.
TEST_F(ConfigTable, LoggedCodeOperations)
{
    // clang-format off
    run({
        {"require: no ret_code gives 0, silently", call(&C::robot_config_require_req), 4001, kNone, R"({"x":1})", "0", ""},
        {"require: 0 is dumped", call(&C::robot_config_require_req), 4001, kNone, kOk, "0", dumped("robot_config_require_req", kOk)},
        {"require: -1 only the failure line", call(&C::robot_config_require_req), 4001, kNone, kFailure, "-1", failed("robot_config_require_req")},
        {"require: an error code is dumped and returned", call(&C::robot_config_require_req), 4001, kNone, R"({"err_msg":"held","ret_code":40003})", "40003", dumped("robot_config_require_req", R"({"err_msg":"held","ret_code":40003})")},
        {"require: a string code raises after its dump", call(&C::robot_config_require_req), 4001, kNone, R"({"ret_code":"0"})", kTypeError, dumped("robot_config_require_req", R"({"ret_code":"0"})")},
        {"src require", call(&C::robot_config_src_require_req), 4003, kNone, kFailure, "-1", failed("robot_config_src_require_req")},
        {"src release: no reply gives 0", call(&C::robot_config_src_release_req), 4004, kNone, kNoReply, "0", ""},
        {"src release", call(&C::robot_config_src_release_req), 4004, kNone, kFailure, "-1", failed("robot_config_src_release_req")},
        {"lock: the fixed nick name", call(&C::robot_config_lock_req), 4005, R"({"nick_name":"orvi-robotics"})", kOk, "0", dumped("robot_config_lock_req", kOk)},
        {"lock: -1", call(&C::robot_config_lock_req), 4005, R"({"nick_name":"orvi-robotics"})", kFailure, "-1", failed("robot_config_lock_req")},
        {"unlock", call(&C::robot_config_unlock_req), 4006, kNone, kFailure, "-1", failed("robot_config_unlock_req")},
        {"clear all errors", call(&C::robot_config_clearallerrors_req), 4009, kNone, kFailure, "-1", failed("robot_config_clearallerrors_req")},
        {"upload map: the document itself", [](C& c) { return text(c.robot_config_uploadmap_req({{"header", {{"mapName", "hall"}}}})); }, 4010, R"({"header":{"mapName":"hall"}})", kFailure, "-1", failed("robot_config_uploadmap_req")},
        {"upload map: whatever its form", [](C& c) { return text(c.robot_config_uploadmap_req(json::array({1, 2}))); }, 4010, "[1,2]", kOk, "0", dumped("robot_config_uploadmap_req", kOk)},
        {"remove map", [](C& c) { return text(c.robot_config_removemap_req("hall")); }, 4012, R"({"map_name":"hall"})", kFailure, "-1", failed("robot_config_removemap_req")},
        {"reload params: no names, plug-in only", [](C& c) { return text(c.robot_config_reloadparams_req("nav", {})); }, 4102, R"({"plugin":"nav"})", kFailure, "-1", failed("robot_config_reloadparams_req")},
        {"reload params: names in order", [](C& c) { return text(c.robot_config_reloadparams_req("nav", {"b", "a"})); }, 4102, R"({"params":["b","a"],"plugin":"nav"})", kNone, "0", ""},
        {"ultrasonic", [](C& c) { return text(c.robot_config_ultrasonic_req(3, true)); }, 4130, R"({"id":3,"valid":true})", kFailure, "-1", failed("robot_config_ultrasonic_req")},
        {"DI", [](C& c) { return text(c.robot_config_DI_req(-1, false)); }, 4140, R"({"id":-1,"valid":false})", kFailure, "-1", failed("robot_config_DI_req")},
        {"motor calibration", [](C& c) { return text(c.robot_config_motor_calib_req("left")); }, 4150, R"({"motor_name":"left"})", kFailure, "-1", failed("robot_config_motor_calib_req")},
        {"motor clear fault: empty name as is", [](C& c) { return text(c.robot_config_motor_clear_fault_req("")); }, 4151, R"({"motor_name":""})", kFailure, "-1", failed("robot_config_motor_clear_fault_req")},
        {"model: the document itself", [](C& c) { return text(c.robot_config_model_req({{"model", "k3"}})); }, 4200, R"({"model":"k3"})", kFailure, "-1", failed("robot_config_model_req")},
        {"add obstacle", [](C& c) { return text(c.robot_config_addobstacle_req("box", 1, 2, 3, 4, 5, 6, 7, 8.5)); }, 4350, R"({"name":"box","x1":1.0,"x2":3.0,"x3":5.0,"x4":7.0,"y1":2.0,"y2":4.0,"y3":6.0,"y4":8.5})", kFailure, "-1", failed("robot_config_addobstacle_req")},
        {"add g-obstacle", [](C& c) { return text(c.robot_config_addgobstacle_req("box", 0, 0, 0, 0, 0, 0, 0, -1)); }, 4351, R"({"name":"box","x1":0.0,"x2":0.0,"x3":0.0,"x4":0.0,"y1":0.0,"y2":0.0,"y3":0.0,"y4":-1.0})", kFailure, "-1", failed("robot_config_addgobstacle_req")},
        {"remove obstacle: by name", [](C& c) { return text(c.robot_config_removeobstacle_req("box")); }, 4352, R"({"name":"box"})", kFailure, "-1", failed("robot_config_removeobstacle_req")},
        {"remove obstacle: empty name is the empty object", [](C& c) { return text(c.robot_config_removeobstacle_req("")); }, 4352, kNone, kOk, "0", dumped("robot_config_removeobstacle_req", kOk)},
        {"clear goods shape", call(&C::robot_config_clear_goodsshape_req), 4356, kNone, kFailure, "-1", failed("robot_config_clear_goodsshape_req")},
        {"set shelf shape", [](C& c) { return text(c.robot_config_set_shelfshape_req("/shelves/a.json")); }, 4357, R"({"object_path":"/shelves/a.json"})", kFailure, "-1", failed("robot_config_set_shelfshape_req")},
        {"send CAN frame", [](C& c) { return text(c.robot_config_send_canframe_req(1, 0x181, 8, true, "00ff")); }, 4400, R"({"channel":1,"data":"00ff","dlc":8,"extend":true,"id":385})", kFailure, "-1", failed("robot_config_send_canframe_req")},
        {"set error", [](C& c) { return text(c.robot_config_seterror_req("过热")); }, 4800, R"({"msg":"过热"})", kFailure, "-1", failed("robot_config_seterror_req")},
        {"clear error", call(&C::robot_config_clearerror_req), 4801, kNone, kFailure, "-1", failed("robot_config_clearerror_req")},
        {"set warning", [](C& c) { return text(c.robot_config_setwarning_req("low")); }, 4802, R"({"msg":"low"})", kFailure, "-1", failed("robot_config_setwarning_req")},
        {"clear warning", call(&C::robot_config_clearwarning_req), 4803, kNone, kFailure, "-1", failed("robot_config_clearwarning_req")},
    });
    // clang-format on
}

// An interval of -1 is the only one left out of the body: 0 and -2 are sent. An empty field list
// is left out too, while persistent is sent in every row.
TEST_F(ConfigTable, PushSetUpBody)
{
    // The arguments are captured by value so that each row's call owns its field lists after this
    // helper returns.
    const auto push = [](int interval, std::vector<std::string> included, std::vector<std::string> excluded,
                         bool persistent) {
        return [=](C& c) { return text(c.robot_config_push_req(interval, included, excluded, persistent)); };
    };
    // clang-format off
    run({
        {"nothing but persistent", push(-1, {}, {}, false), 4091, R"({"persistent":false})", kNone, "0", ""},
        {"interval and included fields in order", push(500, {"x", "battery_level"}, {}, true), 4091, R"({"included_fields":["x","battery_level"],"interval":500,"persistent":true})", kOk, "0", dumped("robot_config_push_req", kOk)},
        {"interval 0 and excluded fields", push(0, {}, {"laser"}, false), 4091, R"({"excluded_fields":["laser"],"interval":0,"persistent":false})", kFailure, "-1", failed("robot_config_push_req")},
        {"only -1 leaves the interval out", push(-2, {"a"}, {"b"}, true), 4091, R"({"excluded_fields":["b"],"included_fields":["a"],"interval":-2,"persistent":true})", kNone, "0", ""},
    });
    // clang-format on
}

// The type word chooses which member of the values is sent, nested under the plug-in and then the
// parameter name. A word that is not one of the four, even "Int" or an empty word, sends no
// request, returns -1 and writes the unknown-type line with the word as given.
TEST_F(ConfigTable, Parameters)
{
    const RobotSetParameters values = parameters();
    // Captured by value so that each row's call keeps its own copy of the values.
    const auto set = [values](const char* type) {
        return [=](C& c) { return text(c.robot_config_setparams_req("nav", "speed", values, type)); };
    };
    const auto save = [values](const char* type) {
        return [=](C& c) { return text(c.robot_config_saveparams_req("nav", "speed", values, type)); };
    };
    // clang-format off
    run({
        {"set int", set("int"), 4100, R"({"nav":{"speed":7}})", kOk, "0", dumped("robot_config_setparams_req", kOk)},
        {"set double", set("double"), 4100, R"({"nav":{"speed":0.5}})", kFailure, "-1", failed("robot_config_setparams_req")},
        {"set string", set("string"), 4100, R"({"nav":{"speed":"fast"}})", kNone, "0", ""},
        {"set bool", set("bool"), 4100, R"({"nav":{"speed":true}})", kNone, "0", ""},
        {"set: an unknown type word sends nothing", set("Int"), kNothingSent, "", kNone, "-1", "robot_config_setparams_req: unknown parameter type Int\n"},
        {"save int", save("int"), 4101, R"({"nav":{"speed":7}})", kFailure, "-1", failed("robot_config_saveparams_req")},
        {"save bool", save("bool"), 4101, R"({"nav":{"speed":true}})", kOk, "0", dumped("robot_config_saveparams_req", kOk)},
        {"save: an empty type word sends nothing", save(""), kNothingSent, "", kNone, "-1", "robot_config_saveparams_req: unknown parameter type \n"},
    });
    // clang-format on
}

// Release writes its success or fail line from the reply's success flag before any dump, and
// raises, writing nothing, when success is missing or not a boolean, including when no reply
// comes. The GNSS calls write their status line and then, only when a ret_code is present, the
// dump; a -1 reply reads no status, and a code without status raises before any line.
TEST_F(ConfigTable, ReleaseAndGnssReplies)
{
    const auto reset = [](C& c) { return text(c.robot_config_reset_gnss_req("g1")); };
    const auto baudrate = [](C& c) { return text(c.robot_config_set_gnss_baudrate_req("g1")); };
    const auto rover = [](C& c) { return text(c.robot_config_set_gnss_rover_req("g1")); };
    // The same body for all three GNSS calls, since each sends only the receiver id.
    const std::string id = R"({"id":"g1"})";
    // clang-format off
    run({
        {"release: success, then the dump", call(&C::robot_config_release_req), 4002, kNone, R"({"ret_code":0,"success":true})", "0", "robot_config_release_req success\n" + dumped("robot_config_release_req", R"({"ret_code":0,"success":true})")},
        {"release: fail comes first", call(&C::robot_config_release_req), 4002, kNone, R"({"ret_code":0,"success":false})", "0", "robot_config_release_req fail\n" + dumped("robot_config_release_req", R"({"ret_code":0,"success":false})")},
        {"release: no ret_code", call(&C::robot_config_release_req), 4002, kNone, R"({"success":true})", "0", "robot_config_release_req success\n"},
        {"release: -1 after the success line", call(&C::robot_config_release_req), 4002, kNone, R"({"ret_code":-1,"success":false})", "-1", "robot_config_release_req fail\n" + failed("robot_config_release_req")},
        {"release: no success raises, nothing written", call(&C::robot_config_release_req), 4002, kNone, kOk, kTypeError, ""},
        {"release: a success that is no boolean raises", call(&C::robot_config_release_req), 4002, kNone, R"({"success":1})", kTypeError, ""},
        {"release: no reply raises", call(&C::robot_config_release_req), 4002, kNone, kNoReply, kTypeError, ""},

        {"reset: no ret_code, failed", reset, 4460, id, R"({"status":false})", "0", "GNSS reset failed\n"},
        {"reset: no ret_code, success", reset, 4460, id, R"({"status":true})", "0", "GNSS reset success\n"},
        {"reset: -1 reads no status", reset, 4460, id, kFailure, "-1", failed("robot_config_reset_gnss_req")},
        {"reset: no reply raises", reset, 4460, id, kNoReply, kTypeError, ""},
        {"baudrate: no ret_code, failed", baudrate, 4461, id, R"({"status":false})", "0", "set GNSS baudrate failed\n"},
        {"baudrate: a code writes the text, then the dump", baudrate, 4461, id, R"({"ret_code":0,"status":true})", "0", "set GNSS baudrate success\n" + dumped("robot_config_set_gnss_baudrate_req", R"({"ret_code":0,"status":true})")},
        {"baudrate: -1", baudrate, 4461, id, kFailure, "-1", failed("robot_config_set_gnss_baudrate_req")},
        {"rover: success", rover, 4462, id, R"({"status":true})", "0", "set GNSS as Rover mode success\n"},
        {"rover: an error code", rover, 4462, id, R"({"ret_code":5,"status":false})", "5", "set GNSS as Rover mode failed\n" + dumped("robot_config_set_gnss_rover_req", R"({"ret_code":5,"status":false})")},
        {"rover: a code without status raises before any line", rover, 4462, id, R"({"ret_code":5})", kTypeError, ""},
        {"rover: -1", rover, 4462, id, kFailure, "-1", failed("robot_config_set_gnss_rover_req")},
    });
    // clang-format on
}

// A reply without ret_code is read as the map itself, and an empty reply as an empty map with code
// 0. A reply that has a ret_code, even 0, is dumped and gives code -1 with an empty map; an array,
// a number or no reply fails silently. A member of the wrong type raises a type error and text
// that is not JSON raises a parse error; a document nested 100,000 deep is refused as not JSON,
// even when it carries a code that would otherwise be dumped.
TEST_F(ConfigTable, MapDownload)
{
    const auto download = [](C& c) { return text(c.robot_config_downloadmap_req("hall")); };
    const std::string body = R"({"map_name":"hall"})";
    // clang-format off
    run({
        {"a document without ret_code is the map", download, 4011, body, R"({"header":{"mapName":"hall"},"normalPosList":[{"x":1,"y":2},{"x":3,"y":4}]})", "ret_code 0 map hall points 2", ""},
        {"an empty object is still a map", download, 4011, body, kNone, "ret_code 0 map  points 0", ""},
        {"0 is dumped and fails", download, 4011, body, R"({"header":{"mapName":"hall"},"ret_code":0})", "ret_code -1 map  points 0", dumped("robot_config_downloadmap_req", R"({"header":{"mapName":"hall"},"ret_code":0})")},
        {"another code is dumped and fails", download, 4011, body, R"({"ret_code":"x"})", "ret_code -1 map  points 0", dumped("robot_config_downloadmap_req", R"({"ret_code":"x"})")},
        {"-1 fails", download, 4011, body, kFailure, "ret_code -1 map  points 0", failed("robot_config_downloadmap_req")},
        {"no reply fails", download, 4011, body, kNoReply, "ret_code -1 map  points 0", ""},
        {"an array fails", download, 4011, body, "[1,2]", "ret_code -1 map  points 0", ""},
        {"a number fails", download, 4011, body, "5", "ret_code -1 map  points 0", ""},
        {"a member of the wrong type raises", download, 4011, body, R"({"normalPosList":{"x":1}})", kTypeError, ""},
        {"a body that is no JSON raises", download, 4011, body, R"({"header":)", kParseError, ""},
        {"a document nested 100,000 deep raises as no JSON", download, 4011, body, nestedReply(R"("header":{"mapName":"hall"},)"), kParseError, refusedTooDeep(4011)},
        {"so does one with a code that would be dumped", download, 4011, body, nestedReply(R"("ret_code":0,)"), kParseError, refusedTooDeep(4011)},
    });
    // clang-format on
}

// Without a connection each call raises and nothing is written.
TEST(ConfigNotConnected, RaisesBeforeAnyLine)
{
    // One call of each way of reading a reply: release with its success line, the map download, a
    // GNSS status reply and a typed parameter.
    expectEachRaisesNotLogined<C>({
        call(&C::robot_config_release_req),
        [](C& c) { return text(c.robot_config_downloadmap_req("hall")); },
        [](C& c) { return text(c.robot_config_reset_gnss_req("g1")); },
        [](C& c) { return text(c.robot_config_setparams_req("nav", "speed", parameters(), "int")); },
    });
}

} // namespace
