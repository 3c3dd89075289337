/*
 * Tests the vehicle model on its own, with no network. Each test builds a VehicleModel, sends it
 * requests through answer() keyed by the vehicle_api message types, and steps simulated time with
 * advance(). It then checks the pose, the task state and the JSON replies. The laser tests feed
 * the model's own map and scan through the panel's safety detection, checking that a simulated
 * person is flagged and that walls never are. A last test compares scans from models with equal
 * and differing seeds.
 */
#include <vehicle_sim/vehicle_model.h>

#include "logic/safety_detection.h"

#include <vehicle_client/records/laser.h>
#include <vehicle_client/records/map.h>
#include <vehicle_client/vehicle_api.h>
#include <view_prefs/user_settings.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace {

using nlohmann::json;
using sim::VehicleModel;
namespace status = vehicle_api::status;
namespace control = vehicle_api::control;
namespace task = vehicle_api::task;
namespace config = vehicle_api::config;
namespace other = vehicle_api::other;
namespace push = vehicle_api::push;

// Positions here only carry floating-point error from summing steps, so a micrometre is enough.
constexpr double kTolerance = 1e-6;

// Advances in the steps a running simulator would take until `done`, at
// most `limit` simulated seconds; the seconds taken.
template <class Done>
double runUntil(VehicleModel& model, Done done, double limit = 120)
{
    // done is checked before each 0.05 s step, so it returns 0 if already done, and it can pass
    // the limit by at most one step.
    const double start = model.time();
    while (!done() && model.time() - start < limit) model.advance(0.05);
    return model.time() - start;
}

TEST(VehicleModel, JogMovesThePoseUntilStopAndWallsBlockIt)
{
    VehicleModel model;
    const auto start = model.pose(); // LM1, facing +x
    // At 0.5 m/s for 2 s the vehicle moves 1.0 m along +x and keeps its y.
    EXPECT_EQ(model.answer(control::kMotion, {{"vx", 0.5}, {"vy", 0.0}, {"w", 0.0}, {"duration", 0}})["ret_code"], 0);
    model.advance(2.0);
    EXPECT_NEAR(model.pose().x, start.x + 1.0, kTolerance);
    EXPECT_NEAR(model.pose().y, start.y, kTolerance);
    EXPECT_NEAR(model.answer(status::kSpeed, json::object())["vx"].get<double>(), 0.5, kTolerance);

    EXPECT_EQ(model.answer(control::kStop, json::object())["ret_code"], 0);
    const auto stopped = model.pose();
    model.advance(2.0);
    // Exact equality: after a stop the pose must not change at all.
    EXPECT_EQ(model.pose().x, stopped.x);
    EXPECT_EQ(model.answer(status::kSpeed, json::object())["vx"], 0.0);

    // Turning on the spot, clockwise, then driving into the outer wall below.
    model.answer(control::kMotion, {{"vx", 0.0}, {"vy", 0.0}, {"w", M_PI / 2}});
    // π/2 rad/s for one second is a quarter turn, and a positive speed turns clockwise, so the
    // heading ends at -π/2.
    model.advance(1.0);
    EXPECT_NEAR(model.pose().angle, -M_PI / 2, 1e-9);
    model.answer(control::kMotion, {{"vx", 1.0}, {"vy", 0.0}, {"w", 0.0}});
    // Five seconds at 1 m/s would carry it 5 m down, but the wall 2 m below stops its centre one
    // radius from the wall.
    model.advance(5.0);
    EXPECT_NEAR(model.pose().y, VehicleModel::kRadius, 0.02);
    EXPECT_EQ(model.answer(status::kBlock, json::object())["blocked"], true);
}

// The laser's beam at `degrees` from the heading (anticlockwise positive).
double beam(VehicleModel& model, double degrees)
{
    // Angles are compared exactly, so `degrees` must match a beam angle in the scan; -1 means no
    // beam had that angle.
    const json scan = model.laserScan();
    for (const json& b : scan["beams"])
        if (b["angle"].get<double>() == degrees) return b["dist"].get<double>();
    return -1;
}

TEST(VehicleModel, APositiveAngularSpeedTurnsClockwiseAndSaysSo)
{
    struct Case {
        const char* what;
        std::uint16_t type;
        json request;
        double turned; // change of the heading after half a second, radians
        double w;      // the angular speed the vehicle reports meanwhile
    };
    // From LM1 (2.5, 2), facing +x; LM4 lies straight up the map from it.
    const Case cases[] = {
        {"jog, positive", control::kMotion, {{"vx", 0.0}, {"vy", 0.0}, {"w", 0.4}}, -0.2, 0.4},
        {"jog, negative", control::kMotion, {{"vx", 0.0}, {"vy", 0.0}, {"w", -0.4}}, 0.2, -0.4},
        {"navigation turning anticlockwise", task::kGoTarget, {{"id", "LM4"}}, 0.5, -VehicleModel::kDefaultWSpeed},
    };
    // A jog at w = 0.4 for 0.5 s turns the heading by -0.2 rad. The navigation case turns +0.5 rad
    // and reports -kDefaultWSpeed, so a reported w is the negative of the anticlockwise turn rate.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleModel model;
        // Only w is pushed, so the push frame can be checked against the same value as the speed
        // reply.
        model.answer(push::kConfig, {{"included_fields", {"w"}}});
        const double before = model.pose().angle;
        EXPECT_EQ(model.answer(c.type, c.request)["ret_code"], 0);
        model.advance(0.5);
        EXPECT_NEAR(model.pose().angle - before, c.turned, 1e-9);
        EXPECT_NEAR(model.answer(status::kSpeed, json::object())["w"].get<double>(), c.w, 1e-9);
        EXPECT_NEAR(model.pushFrame()["w"].get<double>(), c.w, 1e-9);
    }

    // A quarter turn clockwise from LM1 faces the outer wall 2 m below; the
    // laser, 0.3 m ahead of the centre, sees it ahead, the far wall on its
    // left and the near one on its right.
    VehicleModel model({1, false, 500});
    model.answer(control::kMotion, {{"vx", 0.0}, {"vy", 0.0}, {"w", M_PI / 2}});
    model.advance(1.0);
    EXPECT_NEAR(model.pose().angle, -M_PI / 2, 1e-9);
    // Facing -y from (2.5, 2), the laser sits at (2.5, 1.7): the wall at y = 0 is 1.7 ahead, the
    // wall at x = 24 is 21.5 to the left, and the wall at x = 0 is 2.5 to the right.
    EXPECT_NEAR(beam(model, 0), 1.7, 0.05);
    EXPECT_NEAR(beam(model, 90), 21.5, 0.05);
    EXPECT_NEAR(beam(model, -90), 2.5, 0.05);
}

TEST(VehicleModel, NavigationRunsAlongThePathsToCompletedAtAPlausibleSpeed)
{
    VehicleModel model;
    // Before any goal the simple task status is None.
    EXPECT_EQ(model.answer(status::kTask, {{"simple", true}})["task_status"], VehicleModel::None);
    EXPECT_EQ(model.answer(task::kGoTarget, {{"id", "LM9"}})["ret_code"], 0);
    EXPECT_EQ(model.taskState(), VehicleModel::Running);

    bool tooClose = false;
    const double seconds = runUntil(model, [&] {
        const auto p = model.pose();
        // Clearance is checked after every step, so even a single moment closer than the radius
        // fails the test.
        tooClose = tooClose || model.warehouse().clearance({p.x, p.y}) < VehicleModel::kRadius;
        return model.taskState() != VehicleModel::Running;
    });
    EXPECT_EQ(model.taskState(), VehicleModel::Completed);
    EXPECT_EQ(model.answer(status::kTask, {{"simple", true}})["task_status"], VehicleModel::Completed);
    const auto lm9 = model.warehouse().station("LM9")->pos;
    EXPECT_NEAR(model.pose().x, lm9.x, kTolerance);
    EXPECT_NEAR(model.pose().y, lm9.y, kTolerance);
    EXPECT_FALSE(tooClose) << "the vehicle came closer to a wall than its radius";
    // LM1 (2.5, 2) to LM9 (21.5, 12) along the paths is 29 m at 1 m/s, plus turns.
    EXPECT_GT(seconds, 29.0);
    // This bound leaves six seconds over the 29 m of straight driving for the turns.
    EXPECT_LT(seconds, 35.0);
    EXPECT_EQ(model.answer(status::kLoc, json::object())["current_station"], "LM9");
}

TEST(VehicleModel, PauseResumeCancelAndAnUnknownStation)
{
    VehicleModel model;
    // A speed limit of 0.5 m/s, which the resume check below depends on.
    model.answer(task::kGoTarget, {{"id", "LM3"}, {"max_speed", 0.5}, {"method", "forward"}});
    model.advance(2.0);
    EXPECT_EQ(model.answer(task::kPause, json::object())["ret_code"], 0);
    EXPECT_EQ(model.taskState(), VehicleModel::Suspended);
    const double pausedAt = model.pose().x;
    model.advance(2.0);
    // Paused, the vehicle keeps exactly the same x coordinate.
    EXPECT_EQ(model.pose().x, pausedAt);
    EXPECT_EQ(model.answer(task::kResume, json::object())["ret_code"], 0);
    model.advance(2.0);
    EXPECT_NEAR(model.pose().x, pausedAt + 1.0, kTolerance); // the limit holds: 0.5 m/s
    EXPECT_EQ(model.answer(task::kCancel, json::object())["ret_code"], 0);
    EXPECT_EQ(model.taskState(), VehicleModel::Canceled);
    // A canceled task cannot be resumed.
    EXPECT_NE(model.answer(task::kResume, json::object())["ret_code"], 0);

    // An unknown station fails at once, with no time advanced.
    model.answer(task::kGoTarget, {{"id", "LM99"}});
    EXPECT_EQ(model.taskState(), VehicleModel::Failed);
    EXPECT_EQ(model.answer(status::kTask, {{"simple", true}})["task_status"], VehicleModel::Failed);

    // An emergency holds the vehicle where it is.
    model.answer(task::kGoTarget, {{"id", "LM2"}});
    // Set after the goal is accepted, so the emergency must stop a running task and not just keep
    // one from starting.
    model.setEmergency(true);
    const auto held = model.pose();
    model.advance(3.0);
    EXPECT_EQ(model.pose().x, held.x);
    EXPECT_EQ(model.answer(status::kEmergency, json::object())["emergency"], true);
}

TEST(VehicleModel, RelocationOutputsAlarmsAndPushSetUp)
{
    VehicleModel model;
    EXPECT_EQ(model.answer(control::kReloc, {{"x", 12.0}, {"y", 7.0}, {"direction", 1.0}, {"home", false}})["ret_code"],
              0);
    // The status is 2 right after the request, 3 once kRelocSeconds have passed, and 1 after the
    // confirm.
    EXPECT_EQ(model.answer(status::kReloc, json::object())["reloc_status"], 2);
    // One step beyond kRelocSeconds, so the relocation has surely finished.
    model.advance(VehicleModel::kRelocSeconds + 0.05);
    EXPECT_EQ(model.answer(status::kReloc, json::object())["reloc_status"], 3);
    EXPECT_EQ(model.pose().x, 12.0);
    EXPECT_EQ(model.answer(control::kComfirmLoc, json::object())["ret_code"], 0);
    EXPECT_EQ(model.answer(status::kReloc, json::object())["reloc_status"], 1);
    // A second confirm with nothing left to confirm is refused.
    EXPECT_NE(model.answer(control::kComfirmLoc, json::object())["ret_code"], 0);

    EXPECT_EQ(model.answer(other::kSetDo, {{"id", 3}, {"status", true}})["ret_code"], 0);
    EXPECT_EQ(model.answer(status::kIo, json::object())["DO"][3]["status"], true);
    // Output 3 can be set but output 8 is refused.
    EXPECT_NE(model.answer(other::kSetDo, {{"id", 8}, {"status", true}})["ret_code"], 0);

    model.raiseAlarm(VehicleModel::AlarmLevel::Error, 52100, "motor overheated");
    // Raising the same alarm twice keeps one entry with times 2, not two entries.
    model.raiseAlarm(VehicleModel::AlarmLevel::Error, 52100, "motor overheated");
    EXPECT_EQ(model.answer(status::kAlarm, json::object())["errors"],
              json::parse(R"([{"code":52100,"times":2,"desc":"motor overheated"}])"));
    EXPECT_EQ(model.pushFrame()["errors"][0]["code"], 52100);

    const json reply = model.answer(push::kConfig, {{"interval", 200}, {"included_fields", {"x", "battery_level"}}});
    EXPECT_EQ(reply["ret_code"], 0);
    EXPECT_EQ(model.pushIntervalMs(), 200);
    // The frame carries exactly the two fields asked for.
    EXPECT_EQ(model.pushFrame().size(), 2u);
    EXPECT_NE(model.answer(1999, json::object())["ret_code"], 0);
    EXPECT_NE(model.answer(config::kDownloadMap, {{"map_name", "elsewhere"}})["ret_code"], 0);
    // A map found is returned bare, without a ret_code, while an unknown map name or an unknown
    // message type gets a nonzero one.
    EXPECT_FALSE(model.answer(config::kDownloadMap, {{"map_name", "warehouse"}}).contains("ret_code"));
}

// The laser points that the map does not explain, in the map frame, as the
// panel's safety detection finds them with the default display preferences.
std::vector<sim::Point> unexplained(VehicleModel& model)
{
    const AgvMapDataType map = model.answer(config::kDownloadMap, {{"map_name", "warehouse"}}).get<AgvMapDataType>();
    const double res = Settings::getResolution();
    // The grid uses the same resolution and blur settings as the panel, so the result matches what
    // the panel would flag.
    const safety_detection::Grid grid = safety_detection::rasterize(map, res, Settings::getBlur());
    const safety_detection::Pose pose{model.pose().x, model.pose().y, model.pose().angle};
    const RobotStatusLaser laser = model.answer(status::kLaser, json::object()).get<RobotStatusLaser>();
    std::vector<sim::Point> points;
    // Each laser point within 40 of the pose is tested on its own, so the list holds just the
    // points the detection flags.
    for (const QPointF& p : safety_detection::pointsInRange(laser, pose, 40))
        if (safety_detection::nearestFreePoint({p}, grid, map.header.minPos, res, pose))
            points.push_back({p.x(), p.y()});
    return points;
}

TEST(VehicleModel, TheLaserSeesThePersonAndExplainsEveryWallPoint)
{
    VehicleModel model;
    model.setPose({2.5, 7, 0.3}); // the middle aisle, looking along it
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto person = model.personAt();
        const auto points = unexplained(model);
        // At every look at least three points are flagged, and each lies within the person's
        // radius plus 5 cm of the person's centre, so the person is seen and nothing else is
        // flagged.
        EXPECT_GE(points.size(), 3u);
        for (const sim::Point& p : points)
            EXPECT_LT(std::hypot(p.x - person.x, p.y - person.y), VehicleModel::kPersonRadius + 0.05);
        model.advance(3.0); // the person walks on
    }
    // With the person removed, the same pose must yield no flagged point at all.
    model.setPerson(false);
    EXPECT_TRUE(unexplained(model).empty());
    // Out in the side aisle, turned about: still nothing unexplained.
    model.setPose({21.5, 12, -2.0});
    EXPECT_TRUE(unexplained(model).empty());
}

TEST(VehicleModel, TheSameSeedGivesTheSameScans)
{
    sim::ModelOptions options;
    // a and b share every option; c differs from them only in its seed.
    VehicleModel a(options), b(options);
    options.seed = 2;
    VehicleModel c(options);
    // All three models take the same one-second step, so any difference in their scans comes from
    // the seed.
    for (VehicleModel* m : {&a, &b, &c}) m->advance(1.0);
    const json scan = a.laserScan()["beams"];
    EXPECT_EQ(scan, b.laserScan()["beams"]);
    EXPECT_NE(scan, c.laserScan()["beams"]);
}

} // namespace
