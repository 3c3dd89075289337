/*
 * Checks each KivoagvControl request against a fake controller through GroupTable: a row calls one
 * operation, expects one frame of the given type carrying the exact JSON body, answers with the
 * given reply, and compares the returned code and the log. A reply of {"ret_code":-1} returns -1
 * and logs the failed() line under that operation's "AGVControl control_" label, while any other
 * numeric code, such as 60000, is returned unchanged with nothing logged.
 */
#include <vehicle_client/kivoagv_control.h>

#include "group_table.h"

using namespace group_table;
using C = KivoagvControl;

namespace {

using ControlTable = GroupTable<C>;

// What a missing result gives depends on the operation: stop returns -1 when the reply has no
// ret_code, and reloc returns -1 when no reply arrives, while loadmap and clearmotorencoder return
// 0 in those cases. The bodies fix the wire names: reloc's third argument travels as "direction",
// and motion adds an integer "duration" of 0 beside vx, vy and w.
TEST_F(ControlTable, EveryOperation)
{
    // clang-format off
    run({
        {"stop: no ret_code", call(&C::robot_control_stop_req), 2000, kNone, R"({"x":1})", "-1", ""},
        {"stop: -1", call(&C::robot_control_stop_req), 2000, kNone, kFailure, "-1", failed("AGVControl control_stop")},
        {"stop: other codes pass", call(&C::robot_control_stop_req), 2000, kNone, R"({"ret_code":60000})", "60000", ""},
        {"reloc: heading as direction", [](C& c) { return text(c.robot_control_reloc_req(1.5, -2, 0.25, false)); }, 2002, R"({"direction":0.25,"home":false,"x":1.5,"y":-2.0})", kFailure, "-1", failed("AGVControl control_reloc")},
        {"reloc: home, no reply", [](C& c) { return text(c.robot_control_reloc_req(0, 0, 0, true)); }, 2002, R"({"direction":0.0,"home":true,"x":0.0,"y":0.0})", kNoReply, "-1", ""},
        {"comfirmloc: -1", call(&C::robot_control_comfirmloc_req), 2003, kNone, kFailure, "-1", failed("AGVControl control_comfirmloc")},
        {"comfirmloc: 0", call(&C::robot_control_comfirmloc_req), 2003, kNone, R"({"ret_code":0})", "0", ""},
        {"motion: duration is the integer 0", [](C& c) { return text(c.robot_control_motion_req(0.5, 0, 0)); }, 2010, R"({"duration":0,"vx":0.5,"vy":0.0,"w":0.0})", R"({"ret_code":0})", "0", ""},
        {"motion: -1", [](C& c) { return text(c.robot_control_motion_req(0, 0, -0.3)); }, 2010, R"({"duration":0,"vx":0.0,"vy":0.0,"w":-0.3})", kFailure, "-1", failed("AGVControl control_motion")},
        {"loadmap: no ret_code gives 0", [](C& c) { return text(c.robot_control_loadmap_req("仓库")); }, 2022, R"({"map_name":"仓库"})", kNone, "0", ""},
        {"loadmap: -1", [](C& c) { return text(c.robot_control_loadmap_req("")); }, 2022, R"({"map_name":""})", kFailure, "-1", failed("AGVControl control_loadmap")},
        {"clearmotorencoder: no reply gives 0", [](C& c) { return text(c.robot_control_clearmotorencoder_req("m1")); }, 2024, R"({"name":"m1"})", kNoReply, "0", ""},
        {"clearmotorencoder: -1", [](C& c) { return text(c.robot_control_clearmotorencoder_req("m1")); }, 2024, R"({"name":"m1"})", kFailure, "-1", failed("AGVControl control_clearmotorencoder")},
    });
    // clang-format on
}

} // namespace
