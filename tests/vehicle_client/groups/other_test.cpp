/*
 * Checks the KivoagvOther requests against a fake controller through GroupTable: each row calls
 * one robot_other operation, expects exactly one frame of the listed type with the listed JSON
 * body, has the controller answer as the row says, and compares the rendered result and the log
 * text. A reply of {"ret_code":-1} returns -1 and logs failed() with the operation's own function
 * name, while other numeric codes pass through with no log. Without a ret_code or without any
 * reply, setdo and roller stop give 0 but update transparent data gives -1. The output helper
 * builds the digital output records that the setdos rows send.
 */
#include <vehicle_client/kivoagv_other.h>

#include "group_table.h"

using namespace group_table;
using O = KivoagvOther;

namespace {

// Builds one digital output record for setdos, taking only the id and the status from the caller.
// The setdos row with output(2, true) and output(0, false) expects the body
// [{"id":2,"status":true},{"id":0,"status":false}], so the list order is kept and only these two
// members appear on the wire.
DigitalIOStatus output(int id, bool status)
{
    // Every member assigned below is set explicitly, so the record sent does not rest on what the
    // type's constructor leaves in them.
    DigitalIOStatus io;
    io.id = id;
    // Source and validity are filled in so that the record is complete, yet the setdos rows expect
    // a body without them; a change that put these members on the wire would fail those rows.
    io.source = "normal";
    io.status = status;
    io.valid = true;
    return io;
}

using OtherTable = GroupTable<O>;

// Rows for operations that take arguments, each asserting both the exact body and the outcome. The
// bodies pin the encoding: an empty setdos list is sent as null rather than [], an integer fork
// height of 1 arrives as 1.0, peripheral data keeps an id of 4000000000 as an unsigned number, and
// update transparent data wraps its single key and value in a one-element array. A ret_code sent
// as the string "0" makes setdo raise json::type_error and log nothing, while 60001 is returned as
// is.
TEST_F(OtherTable, OperationsWithArguments)
{
    // clang-format off
    run({
        {"play audio", [](O& o) { return text(o.robot_other_play_audio_req("bell", true)); }, 6000, R"({"loop":true,"name":"bell"})", kFailure, "-1", failed("robot_other_play_audio_req")},
        {"setdo: the output and its status", [](O& o) { return text(o.robot_other_setdo_req(3, true)); }, 6001, R"({"id":3,"status":true})", kFailure, "-1", failed("robot_other_setdo_req")},
        {"setdo: no ret_code gives 0", [](O& o) { return text(o.robot_other_setdo_req(3, true)); }, 6001, R"({"id":3,"status":true})", kNone, "0", ""},
        {"setdo: 0 writes nothing", [](O& o) { return text(o.robot_other_setdo_req(0, false)); }, 6001, R"({"id":0,"status":false})", R"({"ret_code":0})", "0", ""},
        {"setdo: no reply gives 0", [](O& o) { return text(o.robot_other_setdo_req(1, false)); }, 6001, R"({"id":1,"status":false})", kNoReply, "0", ""},
        {"setdo: an error code passes", [](O& o) { return text(o.robot_other_setdo_req(1, false)); }, 6001, R"({"id":1,"status":false})", R"({"ret_code":60001})", "60001", ""},
        {"setdo: a string code raises", [](O& o) { return text(o.robot_other_setdo_req(1, false)); }, 6001, R"({"id":1,"status":false})", R"({"ret_code":"0"})", kTypeError, ""},
        {"setdos: id and status of each, in order", [](O& o) { return text(o.robot_other_setdos_req({output(2, true), output(0, false)})); }, 6002, R"([{"id":2,"status":true},{"id":0,"status":false}])", kFailure, "-1", failed("robot_other_setdos_req")},
        {"setdos: an empty list is null", [](O& o) { return text(o.robot_other_setdos_req({})); }, 6002, "null", kNone, "0", ""},
        {"set relay", [](O& o) { return text(o.robot_other_setrelay_req(true)); }, 6003, R"({"status":true})", kFailure, "-1", failed("robot_other_setrelay_req")},
        {"soft emergency", [](O& o) { return text(o.robot_other_softemc_req(false)); }, 6004, R"({"status":false})", kFailure, "-1", failed("robot_other_softemc_req")},
        {"charging relay", [](O& o) { return text(o.robot_other_setchargingrelay_req(true)); }, 6005, R"({"status":true})", kFailure, "-1", failed("robot_other_setchargingrelay_req")},
        {"set VDI", [](O& o) { return text(o.robot_other_setvdi_req(9, true)); }, 6020, R"({"id":9,"status":true})", kFailure, "-1", failed("robot_other_setvdi_req")},
        {"fork height", [](O& o) { return text(o.robot_other_set_fork_height_req(1)); }, 6040, R"({"height":1.0})", kFailure, "-1", failed("robot_other_set_fork_height_req")},
        {"fork forward", [](O& o) { return text(o.robot_other_set_fork_forward_req(-0.25)); }, 6042, R"({"forward":-0.25})", kFailure, "-1", failed("robot_other_set_fork_forward_req")},
        {"peripheral data", [](O& o) { return text(o.robot_other_write_peripheral_data_req(4000000000u, 65535)); }, 6049, R"({"data":65535,"id":4000000000})", kFailure, "-1", failed("robot_other_write_peripheral_data_req")},
        {"roller left/right inverse", [](O& o) { return text(o.robot_other_roller_left_right_inverse_req(true)); }, 6068, R"({"inverse":true})", kFailure, "-1", failed("robot_other_roller_left_right_inverse_req")},
        {"roller front/back inverse", [](O& o) { return text(o.robot_other_roller_front_back_inverse_req(false)); }, 6069, R"({"inverse":false})", kFailure, "-1", failed("robot_other_roller_front_back_inverse_req")},
        {"jack height", [](O& o) { return text(o.robot_other_jack_set_height_req(0.05)); }, 6073, R"({"height":0.05})", kFailure, "-1", failed("robot_other_jack_set_height_req")},
        {"slam", [](O& o) { return text(o.robot_other_slam_req(true, 640, 480)); }, 6100, R"({"real_time":true,"screen_height":480,"screen_width":640})", kFailure, "-1", failed("robot_other_slam_req")},
        {"motor enable", [](O& o) { return text(o.robot_other_set_motor_enable_req("lift", false)); }, 6201, R"({"enable":false,"motor_name":"lift"})", kFailure, "-1", failed("robot_other_set_motor_enable_req")},
        {"clear goods", [](O& o) { return text(o.robot_other_clear_goods_req("g7")); }, 6801, R"({"goods_id":"g7"})", kFailure, "-1", failed("robot_other_clear_goods_req")},
        {"clear container", [](O& o) { return text(o.robot_other_clear_container_req("c1")); }, 6802, R"({"container_name":"c1"})", kFailure, "-1", failed("robot_other_clear_container_req")},
        {"container goods", [](O& o) { return text(o.robot_other_set_container_goods_req("g7", "c1", "boxes")); }, 6804, R"({"container_name":"c1","desc":"boxes","goods_id":"g7"})", kFailure, "-1", failed("robot_other_set_container_goods_req")},
        {"transparent data: one object in an array", [](O& o) { return text(o.robot_other_update_transparent_data_req("shift", "早班")); }, 6900, R"([{"shift":"早班"}])", kFailure, "-1", failed("robot_other_update_transparent_data_req")},
        {"transparent data: no ret_code gives -1", [](O& o) { return text(o.robot_other_update_transparent_data_req("k", "")); }, 6900, R"([{"k":""}])", kNone, "-1", ""},
        {"transparent data: no reply gives -1", [](O& o) { return text(o.robot_other_update_transparent_data_req("k", "v")); }, 6900, R"([{"k":"v"}])", kNoReply, "-1", ""},
    });
    // clang-format on
}

// Rows for operations without arguments: each sends the empty object as its body, and a reply of
// -1 logs that operation's name. The last two rows cover the replies that carry more than a code:
// members beside ret_code, such as an audio list, do not change the result, and a roller stop
// reply without ret_code gives 0.
TEST_F(OtherTable, OperationsWithoutArguments)
{
    // clang-format off
    run({
        {"pause audio", call(&O::robot_other_pause_audio_req), 6010, kNone, kFailure, "-1", failed("robot_other_pause_audio_req")},
        {"resume audio", call(&O::robot_other_resume_audio_req), 6011, kNone, kFailure, "-1", failed("robot_other_resume_audio_req")},
        {"stop audio", call(&O::robot_other_stop_audio_req), 6012, kNone, kFailure, "-1", failed("robot_other_stop_audio_req")},
        {"audio list", call(&O::robot_other_audio_list_req), 6033, kNone, kFailure, "-1", failed("robot_other_audio_list_req")},
        {"stop fork", call(&O::robot_other_stop_fork_req), 6041, kNone, kFailure, "-1", failed("robot_other_stop_fork_req")},
        {"roller front roll", call(&O::robot_other_roller_front_roll_req), 6051, kNone, kFailure, "-1", failed("robot_other_roller_front_roll_req")},
        {"roller back roll", call(&O::robot_other_roller_back_roll_req), 6052, kNone, kFailure, "-1", failed("robot_other_roller_back_roll_req")},
        {"roller left roll", call(&O::robot_other_roller_left_roll_req), 6053, kNone, kFailure, "-1", failed("robot_other_roller_left_roll_req")},
        {"roller right roll", call(&O::robot_other_roller_right_roll_req), 6054, kNone, kFailure, "-1", failed("robot_other_roller_right_roll_req")},
        {"roller front load", call(&O::robot_other_roller_front_load_req), 6055, kNone, kFailure, "-1", failed("robot_other_roller_front_load_req")},
        {"roller front unload", call(&O::robot_other_roller_front_unload_req), 6056, kNone, kFailure, "-1", failed("robot_other_roller_front_unload_req")},
        {"roller front pre load", call(&O::robot_other_roller_front_pre_load_req), 6057, kNone, kFailure, "-1", failed("robot_other_roller_front_pre_load_req")},
        {"roller back load", call(&O::robot_other_roller_back_load_req), 6058, kNone, kFailure, "-1", failed("robot_other_roller_back_load_req")},
        {"roller back unload", call(&O::robot_other_roller_back_unload_req), 6059, kNone, kFailure, "-1", failed("robot_other_roller_back_unload_req")},
        {"roller back pre load", call(&O::robot_other_roller_back_pre_load_req), 6060, kNone, kFailure, "-1", failed("robot_other_roller_back_pre_load_req")},
        {"roller left load", call(&O::robot_other_roller_left_load_req), 6061, kNone, kFailure, "-1", failed("robot_other_roller_left_load_req")},
        {"roller left unload", call(&O::robot_other_roller_left_unload_req), 6062, kNone, kFailure, "-1", failed("robot_other_roller_left_unload_req")},
        {"roller right load", call(&O::robot_other_roller_right_load_req), 6063, kNone, kFailure, "-1", failed("robot_other_roller_right_load_req")},
        {"roller right unload", call(&O::robot_other_roller_right_unload_req), 6064, kNone, kFailure, "-1", failed("robot_other_roller_right_unload_req")},
        {"roller left pre load", call(&O::robot_other_roller_left_pre_load_req), 6065, kNone, kFailure, "-1", failed("robot_other_roller_left_pre_load_req")},
        {"roller right pre load", call(&O::robot_other_roller_right_pre_load_req), 6066, kNone, kFailure, "-1", failed("robot_other_roller_right_pre_load_req")},
        {"roller stop", call(&O::robot_other_roller_stop_req), 6067, kNone, kFailure, "-1", failed("robot_other_roller_stop_req")},
        {"jack load", call(&O::robot_other_jack_load_req), 6070, kNone, kFailure, "-1", failed("robot_other_jack_load_req")},
        {"jack unload", call(&O::robot_other_jack_unload_req), 6071, kNone, kFailure, "-1", failed("robot_other_jack_unload_req")},
        {"jack stop", call(&O::robot_other_jack_stop_req), 6072, kNone, kFailure, "-1", failed("robot_other_jack_stop_req")},
        {"reset cargo", call(&O::robot_other_reset_cargo_req), 6080, kNone, kFailure, "-1", failed("robot_other_reset_cargo_req")},
        {"hook load", call(&O::robot_other_hook_load_req), 6082, kNone, kFailure, "-1", failed("robot_other_hook_load_req")},
        {"hook unload", call(&O::robot_other_hook_unload_req), 6083, kNone, kFailure, "-1", failed("robot_other_hook_unload_req")},
        {"endslam", call(&O::robot_other_endslam_req), 6101, kNone, kFailure, "-1", failed("robot_other_endslam_req")},
        {"clear all containers goods", call(&O::robot_other_clear_all_containers_goods_req), 6803, kNone, kFailure, "-1", failed("robot_other_clear_all_containers_goods_req")},
        {"audio list: only the code counts", call(&O::robot_other_audio_list_req), 6033, kNone, R"({"audios":["bell"],"ret_code":0})", "0", ""},
        {"roller stop: no ret_code gives 0", call(&O::robot_other_roller_stop_req), 6067, kNone, kNone, "0", ""},
    });
    // clang-format on
}

} // namespace
