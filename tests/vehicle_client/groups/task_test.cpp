/*
 * Checks KivoagvTask's motion and task-list requests with the same row table as the status groups,
 * pinning each request's type, body, result and log. Separate tests then cover three things: which
 * go-to-target speed and acceleration limits reach the body, how a go-to-target's answer affects
 * the navigation cancel flag, and the count of go-to-targets started that guards a cancel. Most
 * tests share the fixture's controller and connected group. One uses a fresh, unconnected
 * KivoagvTask to show that a failed exchange leaves the flag alone. The last test runs a
 * go-to-target on another thread against a delayed reply to show how the count and the guard
 * behave while the request is pending.
 */
#include <vehicle_client/kivoagv_task.h>

#include "group_table.h"

#include <cmath>
#include <future>
#include <limits>

using namespace group_table;
using T = KivoagvTask;

namespace {

// A limit equal to this is left out of the go-to-target body. With all four limits at kNoLimit and
// an empty method, the body is just the id.
constexpr double kNoLimit = KivoagvTask::kNoLimit;

using TaskTable = GroupTable<T>;

// The fallback for a reply without ret_code differs per operation: pause and translate give -1,
// while target path, turn, spin and the target list give 0. Two failure-log prefixes appear:
// "AGVControl task_…" for some operations and the bare method name for others, such as spin and
// circular.
TEST_F(TaskTable, EveryOperation)
{
    // Every member of full gets a value that differs from its default, so the body row shows each
    // key and value the target list must carry.
    RobotTaskGoTarget full;
    full.id = "LM2";
    full.source_id = "LM1";
    full.task_id = "t7";
    full.angle = 1.5;
    full.method = "backward";
    full.max_speed = 0.8;
    full.max_wspeed = 0.5;
    full.max_acc = 0.3;
    full.max_wacc = 0.25;
    full.duration = 2;
    full.orientation = -1;
    full.spin = true;
    full.delay = 100;
    full.rot_dir = -1;
    full.skill_name = "lift";
    // A default target comes first to show that default members are still sent, as empty strings,
    // zeros and false, and are not left out. The body keys appear in sorted order.
    const std::vector<RobotTaskGoTarget> two = {RobotTaskGoTarget{}, full};

    // clang-format off
    run({
        {"pause: -1", call(&T::robot_task_pause_req), 3001, kNone, kFailure, "-1", failed("AGVControl task_pause")},
        {"pause: no ret_code", call(&T::robot_task_pause_req), 3001, kNone, kNone, "-1", ""},
        {"resume: -1", call(&T::robot_task_resume_req), 3002, kNone, kFailure, "-1", failed("AGVControl task_resume")},
        {"cancel: -1", call(&T::robot_task_cancel_req), 3003, kNone, kFailure, "-1", failed("AGVControl task_cancel")},
        {"cancel: no reply", call(&T::robot_task_cancel_req), 3003, kNone, kNoReply, "-1", ""},
        {"target path: no ret_code gives 0", [](T& t) { return text(t.robot_task_target_path_req("LM3")); }, 3053, R"({"id":"LM3"})", kNone, "0", ""},
        {"target path: -1", [](T& t) { return text(t.robot_task_target_path_req("LM3")); }, 3053, R"({"id":"LM3"})", kFailure, "-1", failed("AGVControl task_target_path")},
        {"translate: no ret_code gives -1", [](T& t) { return text(t.robot_task_translate_req(1, 0.2, 0, 1)); }, 3055, R"({"dist":1.0,"mode":1,"vx":0.2,"vy":0.0})", kNone, "-1", ""},
        {"translate: -1", [](T& t) { return text(t.robot_task_translate_req(1, 0.2, 0, 1)); }, 3055, R"({"dist":1.0,"mode":1,"vx":0.2,"vy":0.0})", kFailure, "-1", failed("AGVControl task_translate")},
        {"turn: no ret_code gives 0", [](T& t) { return text(t.robot_task_turn_req(3.14, 0.5, 0)); }, 3056, R"({"angle":3.14,"mode":0,"vw":0.5})", kNone, "0", ""},
        {"turn: -1", [](T& t) { return text(t.robot_task_turn_req(3.14, 0.5, 0)); }, 3056, R"({"angle":3.14,"mode":0,"vw":0.5})", kFailure, "-1", failed("AGVControl task_turn")},
        {"spin", [](T& t) { return text(t.robot_task_spin_req(1, 2, 3, -1)); }, 3057, R"({"global_spin_angle":3.0,"increase_spin_angle":1.0,"robot_spin_angle":2.0,"spin_direction":-1})", kFailure, "-1", failed("robot_task_spin_req")},
        {"spin: no ret_code gives 0", [](T& t) { return text(t.robot_task_spin_req(0, 0, 0, 0)); }, 3057, R"({"global_spin_angle":0.0,"increase_spin_angle":0.0,"robot_spin_angle":0.0,"spin_direction":0})", kNone, "0", ""},
        {"circular", [](T& t) { return text(t.robot_task_circular_req(0.5, 90, 0.2, 1)); }, 3058, R"({"mode":1,"rot_degree":90.0,"rot_radius":0.5,"rot_speed":0.2})", kFailure, "-1", failed("robot_task_circular_req")},
        {"target list: empty is null", [](T& t) { return text(t.robot_task_gotargetlist_req({})); }, 3066, R"({"move_task_list":null})", kNone, "0", ""},
        {"target list: every member of every target", [&](T& t) { return text(t.robot_task_gotargetlist_req(two)); }, 3066,
         R"({"move_task_list":[)"
         R"({"angle":0.0,"delay":0,"duration":0.0,"id":"","max_acc":0.0,"max_speed":0.0,"max_wacc":0.0,"max_wspeed":0.0,"method":"","orientation":0.0,"rot_dir":0,"skill_name":"","source_id":"","spin":false,"task_id":""},)"
         R"({"angle":1.5,"delay":100,"duration":2.0,"id":"LM2","max_acc":0.3,"max_speed":0.8,"max_wacc":0.25,"max_wspeed":0.5,"method":"backward","orientation":-1.0,"rot_dir":-1,"skill_name":"lift","source_id":"LM1","spin":true,"task_id":"t7"}]})",
         kFailure, "-1", failed("robot_task_gotargetlist_req")},
        {"clear target list", call(&T::robot_task_cleartargetlist_req), 3067, kNone, kFailure, "-1", failed("robot_task_cleartargetlist_req")},
        {"clear target list: no reply gives 0", call(&T::robot_task_cleartargetlist_req), 3067, kNone, kNoReply, "0", ""},
        {"task list status", [](T& t) { return text(t.robot_tasklist_status_req({true, "morning"})); }, 3101, R"({"task_list_name":"morning","with_robot_status":true})", kFailure, "-1", failed("robot_tasklist_status_req")},
        {"task list status: default", [](T& t) { return text(t.robot_tasklist_status_req({})); }, 3101, R"({"task_list_name":"","with_robot_status":false})", kNone, "0", ""},
        {"task list name", [](T& t) { return text(t.robot_tasklist_name_req("morning")); }, 3106, R"({"name":"morning"})", kFailure, "-1", failed("robot_tasklist_name_req")},
        {"task list name: an error code passes", [](T& t) { return text(t.robot_tasklist_name_req("")); }, 3106, R"({"name":""})", R"({"ret_code":42})", "42", ""},
    });
    // clang-format on
}

// A limit is sent only strictly between -2^31 and 2^31; the method only when given.
TEST_F(TaskTable, GoTargetLimits)
{
    // NaN and both infinities are outside the open range, so each one is left out of the body like
    // kNoLimit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Builds a row call for a go-to-target to LM1 with the given limits and method; only the body
    // differs from row to row. The bounds are exclusive: -2147483647.5 and 2147483647.5 are sent,
    // while -2147483648.5 and 2147483648.0 are dropped.
    const auto gotarget = [](double speed, double wspeed, double acc, double wacc, const char* method) {
        return [=](T& t) { return text(t.robot_task_gotarget_req("LM1", speed, wspeed, acc, wacc, method)); };
    };
    // Every row answers with code 0, so only the request body decides whether a row passes.
    const std::string ok = R"({"ret_code":0})";
    // clang-format off
    run({
        {"no limits, no method: the id alone", gotarget(kNoLimit, kNoLimit, kNoLimit, kNoLimit, ""), 3051, R"({"id":"LM1"})", ok, "0", ""},
        {"every limit and the method", gotarget(0.5, 0.25, 0.125, 2, "forward"), 3051, R"({"id":"LM1","max_acc":0.125,"max_speed":0.5,"max_wacc":2.0,"max_wspeed":0.25,"method":"forward"})", ok, "0", ""},
        {"zero is a limit", gotarget(0, kNoLimit, kNoLimit, kNoLimit, "backward"), 3051, R"({"id":"LM1","max_speed":0.0,"method":"backward"})", ok, "0", ""},
        {"just inside both bounds", gotarget(-2147483647.5, 2147483647.5, kNoLimit, kNoLimit, ""), 3051, R"({"id":"LM1","max_speed":-2147483647.5,"max_wspeed":2147483647.5})", ok, "0", ""},
        {"below the floor", gotarget(-2147483648.5, kNoLimit, kNoLimit, kNoLimit, ""), 3051, R"({"id":"LM1"})", ok, "0", ""},
        {"at the ceiling", gotarget(kNoLimit, 2147483648.0, kNoLimit, kNoLimit, ""), 3051, R"({"id":"LM1"})", ok, "0", ""},
        {"NaN", gotarget(kNoLimit, kNoLimit, nan, kNoLimit, ""), 3051, R"({"id":"LM1"})", ok, "0", ""},
        {"infinities", gotarget(inf, -inf, kNoLimit, inf, ""), 3051, R"({"id":"LM1"})", ok, "0", ""},
        {"a fractional limit is sent unchanged", gotarget(kNoLimit, kNoLimit, kNoLimit, 0.7853981633974483, ""), 3051, R"({"id":"LM1","max_wacc":0.7853981633974483})", ok, "0", ""},
    });
    // clang-format on
}

// Any go-to-target answer other than -1 clears the cancel flag; nothing else touches it.
TEST_F(TaskTable, CancelFlag)
{
    // Sets the flag before the call and appends the flag's state to the result, so one expected
    // string checks both. With no ret_code or no reply, the result reads -3051.
    const auto gotarget = [](bool flagBefore) {
        return [=](T& t) {
            t.setNavigationCancelFlag(flagBefore);
            const int result = t.robot_task_gotarget_req("LM1", kNoLimit, kNoLimit, kNoLimit, kNoLimit, "");
            return text(result) + (t.getNavigationCancelFlag() ? " flag set" : " flag clear");
        };
    };
    const std::string body = R"({"id":"LM1"})";
    // clang-format off
    run({
        {"no ret_code keeps the flag", gotarget(true), 3051, body, kNone, "-3051 flag set", ""},
        {"no reply keeps the flag", gotarget(true), 3051, body, kNoReply, "-3051 flag set", ""},
        {"0 clears it", gotarget(true), 3051, body, R"({"ret_code":0})", "0 flag clear", ""},
        {"an error code clears it", gotarget(true), 3051, body, R"({"ret_code":40001})", "40001 flag clear", ""},
        {"-1 keeps it", gotarget(true), 3051, body, kFailure, "-1 flag set", failed("AGVControl task_gotarget")},
        {"-1 keeps it clear", gotarget(false), 3051, body, kFailure, "-1 flag clear", failed("AGVControl task_gotarget")},
        {"a cancel leaves it", [](T& t) { t.setNavigationCancelFlag(true); return text(t.robot_task_cancel_req()) + (t.getNavigationCancelFlag() ? " flag set" : " flag clear"); }, 3003, kNone, R"({"ret_code":0})", "0 flag set", ""},
    });
    // clang-format on
}

// A fresh KivoagvTask has the flag clear. Because it is not connected, the go-to-target raises
// runtime_error, and the flag set just before it stays set.
TEST(TaskCancelFlag, StartsClearAndSurvivesAFailedExchange)
{
    T task;
    EXPECT_FALSE(task.getNavigationCancelFlag());
    task.setNavigationCancelFlag(true);
    EXPECT_THROW(task.robot_task_gotarget_req("LM1", 1, 1, 1, 1, ""), std::runtime_error);
    EXPECT_TRUE(task.getNavigationCancelFlag());
}

// A cancel guarded by the count of go-to-targets goes only when none was sent
// since the count was taken; one that failed or raised still counts.
TEST_F(TaskTable, CancelUnlessANavigationStartedSince)
{
    // Both operations answer 0 until 3051 is given another reply further down.
    controller.reply(3051, R"({"ret_code":0})");
    controller.reply(3003, R"({"ret_code":0})");
    // Runs a cancel only if no go-to-target started since the count seen, and returns whether it
    // ran.
    const auto cancel = [this](std::uint64_t seen) {
        return group.unlessNavigationStartedSince(seen, [this] { group.robot_task_cancel_req(); });
    };

    // navigationsStarted returns an optional, which the last test shows is empty while a
    // go-to-target waits. Nothing is pending here, so value() is safe.
    const std::uint64_t before = group.navigationsStarted().value();
    // No go-to-target has started since before, so the guard runs the cancel and 3003 is sent.
    EXPECT_TRUE(cancel(before));
    EXPECT_EQ(group.navigationsStarted(), before) << "a cancel is no navigation";

    group.robot_task_gotarget_req("LM1", kNoLimit, kNoLimit, kNoLimit, kNoLimit, "");
    // One go-to-target has started since before, so the guard refuses and nothing is sent.
    EXPECT_FALSE(cancel(before));
    const std::uint64_t one = group.navigationsStarted().value();
    EXPECT_EQ(one, before + 1);

    // Even a go-to-target answered with -1 moves the count on, so cancel(one) is refused as well.
    controller.reply(3051, kFailure);
    group.robot_task_gotarget_req("LM1", kNoLimit, kNoLimit, kNoLimit, kNoLimit, "");
    EXPECT_FALSE(cancel(one));

    // The controller saw one cancel and then two go-to-targets, in that order: the two refused
    // cancels sent nothing.
    std::vector<std::uint16_t> sent;
    for (const fake::Received& r : controller.received()) sent.push_back(r.header.type);
    EXPECT_EQ(sent, (std::vector<std::uint16_t>{3003, 3051, 3051}));
}

// While a go-to-target waits for its answer there is no count, and a guarded
// cancel neither waits nor slips in before it; both come back at once.
TEST_F(TaskTable, NoCountWhileAGoToTargetIsUnderWay)
{
    // The controller waits 1500 ms before answering the go-to-target with code 0, which keeps the
    // request pending while the main thread probes.
    controller.on(3051, {fake::pause(1500ms), fake::frame(13051, R"({"ret_code":0})")});
    const std::uint64_t before = group.navigationsStarted().value();
    // Runs on its own thread so the checks below happen while the request still waits for its
    // reply.
    std::future<int> going = std::async(std::launch::async, [this] {
        return group.robot_task_gotarget_req("LM2", kNoLimit, kNoLimit, kNoLimit, kNoLimit, "");
    });
    // Makes sure the go-to-target has reached the controller, so it is under way before the count
    // is read.
    ASSERT_TRUE(controller.waitReceived(1));

    EXPECT_EQ(group.navigationsStarted(), std::nullopt);
    // Must return false without running the action; the lambda records a failure if it runs.
    EXPECT_FALSE(group.unlessNavigationStartedSince(before, [] { ADD_FAILURE() << "ran"; }));
    // Back while the go-to still waits for its answer, 1.5 s later.
    EXPECT_EQ(going.wait_for(0s), std::future_status::timeout) << "waited for the go-to";

    // Once the delayed reply arrives, the result is 0 and the count is back, one higher than
    // before.
    EXPECT_EQ(going.get(), 0);
    EXPECT_EQ(group.navigationsStarted(), before + 1);
}

} // namespace
