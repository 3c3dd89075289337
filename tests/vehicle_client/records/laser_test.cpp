/*
 * Tests reading the laser status reply, RobotStatusLaser, with its per-laser beams, device info,
 * header and mounting. Beam angle and mounting yaw arrive in degrees and are stored in radians,
 * and an absent beam distance becomes 0. These conversions run even when their key is missing.
 * Nested records are filled in place, lists are replaced whole, and wrong JSON types raise
 * kTypeError.
 */
#include <vehicle_client/records/laser.h>

#include "record_json.h"

#include <gtest/gtest.h>

#include <vector>

using namespace record_json;

namespace {

// The exact double that 180 degrees must convert to; comparisons below use equality, not a
// tolerance.
constexpr double kPi = 3.141592653589793;

TEST(LaserRecords, BeamAngleInRadiansAndAbsentDistanceZero)
{
    struct Case {
        const char* text;
        double angle;
        double dist;
    };
    // 90 degrees gives pi/2 = 1.5707963267948966 and -135 gives -3pi/4. "{}" and "null" leave both
    // fields at their zero defaults.
    const std::vector<Case> cases = {
        {R"({"angle": 90, "dist": 1.5})", 1.5707963267948966, 1.5},
        {R"({"angle": -135})", -2.356194490192345, 0},
        {R"({})", 0, 0},
        {"null", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto beam = read<BeamData>(c.text);
        EXPECT_EQ(beam.angle, c.angle);
        EXPECT_EQ(beam.dist, c.dist);
    }

    const auto beam = read<BeamData>(
        R"({"angle": 180, "dist": 2.5, "is_obstacle": true, "is_virtual": true, "rssi": 77.5,
                          "valid": true})");
    EXPECT_EQ(beam.angle, kPi);
    EXPECT_TRUE(beam.is_obstacle && beam.is_virtual && beam.valid);
    EXPECT_EQ(beam.rssi, 77.5);
}

// The conversions run whether or not their key is there: a filled beam read
// again without "angle" converts its previous angle once more, and loses its
// distance; the other fields stay.
TEST(LaserRecords, ConversionsApplyToAbsentKeys)
{
    // Neither an array nor a number is an object, yet the conversions still run on the existing
    // fields.
    for (const char* text : {"{}", "[]", "3"}) {
        SCOPED_TRACE(text);
        BeamData beam;
        beam.angle = 180;
        beam.dist = 4;
        beam.rssi = 9;
        beam.valid = true;
        // angle 180 is converted to pi, dist 4 is reset to 0, and rssi and valid keep their
        // values.
        json::parse(text).get_to(beam);
        EXPECT_EQ(beam.angle, kPi);
        EXPECT_EQ(beam.dist, 0);
        EXPECT_EQ(beam.rssi, 9);
        EXPECT_TRUE(beam.valid);

        LaserInstallInfo install;
        install.yaw = 90;
        install.x = 0.3;
        json::parse(text).get_to(install);
        // yaw 90 becomes pi/2 while x, which has no conversion, stays 0.3.
        EXPECT_EQ(install.yaw, kPi / 2);
        EXPECT_EQ(install.x, 0.3);
    }
}

TEST(LaserRecords, ReplyReadsEveryKey)
{
    // The second laser entry is an empty object, which yields a default LaserData with no beams
    // and an empty device name.
    const auto laser = read<RobotStatusLaser>(R"({
      "lasers": [{
        "beams": [{"angle": 90, "dist": 1.5}, {"angle": 0, "dist": 2}],
        "device_info": {"device_name": "front", "max_angle": 135, "min_angle": -135, "max_range": 30,
                        "min_range": 0.05, "pub_step": 0.5, "real_step": 0.25, "scan_freq": 15,
                        "time_increment": 0.0001},
        "header": {"data_nsec": "100", "frame_id": "laser", "pub_nsec": "200", "seq": "7"},
        "install_info": {"upside": true, "x": 0.3, "y": -0.1, "z": 0.2, "yaw": 180}
      }, {}],
      "ret_code": 0, "create_on": "c", "err_msg": "m"
    })");
    EXPECT_EQ(laser.ret_code, 0);
    EXPECT_EQ(laser.create_on, "c");
    EXPECT_EQ(laser.err_msg, "m");
    ASSERT_EQ(laser.lasers.size(), 2u);

    const LaserData& front = laser.lasers[0];
    ASSERT_EQ(front.beams.size(), 2u);
    EXPECT_EQ(front.beams[0].angle, 1.5707963267948966);
    EXPECT_EQ(front.beams[1].dist, 2);

    // The device's own angles keep the controller's unit.
    const LaserDeviceInfo& device = front.device_info;
    // max_angle and min_angle stay at 135 and -135, unlike beam angles and yaw, which are
    // converted.
    EXPECT_EQ(device.device_name, "front");
    const std::vector<double> numbers = {device.max_angle, device.min_angle, device.max_range, device.min_range,
                                         device.pub_step,  device.real_step, device.scan_freq, device.time_increment};
    EXPECT_EQ(numbers, (std::vector<double>{135, -135, 30, 0.05, 0.5, 0.25, 15, 0.0001}));

    // Header fields are strings even when they hold numbers; a JSON number here is a type error,
    // as TypeErrors checks.
    EXPECT_EQ(front.header.data_nsec, "100");
    EXPECT_EQ(front.header.frame_id, "laser");
    EXPECT_EQ(front.header.pub_nsec, "200");
    EXPECT_EQ(front.header.seq, "7");

    EXPECT_TRUE(front.install_info.upside);
    EXPECT_EQ(front.install_info.x, 0.3);
    EXPECT_EQ(front.install_info.y, -0.1);
    EXPECT_EQ(front.install_info.z, 0.2);
    EXPECT_EQ(front.install_info.yaw, kPi);

    EXPECT_TRUE(laser.lasers[1].beams.empty());
    EXPECT_EQ(laser.lasers[1].device_info.device_name, "");
}

TEST(LaserRecords, LaserEntryWithOnlyMounting)
{
    // Only install_info is given, so y keeps its default 0 and beams stays empty.
    const auto entry = read<LaserData>(R"({"install_info": {"x": 0.3, "yaw": 180}})");
    EXPECT_EQ(entry.install_info.x, 0.3);
    EXPECT_EQ(entry.install_info.yaw, kPi);
    EXPECT_EQ(entry.install_info.y, 0);
    EXPECT_TRUE(entry.beams.empty());

    const auto empty = read<RobotStatusLaser>(R"({"lasers": [], "ret_code": 0})");
    EXPECT_TRUE(empty.lasers.empty());
    EXPECT_EQ(empty.ret_code, 0);
}

// Nested records are filled in place; lists are replaced whole.
TEST(LaserRecords, NestedRecordsInPlaceListsReplaced)
{
    auto entry = read<LaserData>(R"({"beams": [{"dist": 1}, {"dist": 2}, {"dist": 3}],
        "install_info": {"x": 0.3, "y": 0.4}, "header": {"seq": "1"}})");
    // The second read replaces three beams with one, updates install x to 1 but keeps y at 0.4,
    // and leaves header untouched because its key is absent.
    json::parse(R"({"beams": [{"dist": 5}], "install_info": {"x": 1}})").get_to(entry);
    ASSERT_EQ(entry.beams.size(), 1u);
    EXPECT_EQ(entry.beams[0].dist, 5);
    EXPECT_EQ(entry.install_info.x, 1);
    EXPECT_EQ(entry.install_info.y, 0.4);
    EXPECT_EQ(entry.header.seq, "1");
}

TEST(LaserRecords, TypeErrors)
{
    // Each text puts one wrong JSON type somewhere in the tree: null or an object for a list, a
    // string for a number, a number for a string, 1 for a bool, null for ret_code.
    for (const char* text :
         {R"({"lasers": [{"beams": null}]})", R"({"lasers": {}})", R"({"lasers": [{"beams": [{"dist": "1"}]}]})",
          R"({"lasers": [{"header": {"data_nsec": 100}}]})", R"({"lasers": [{"install_info": {"upside": 1}}]})",
          R"({"ret_code": null})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorId([&] { read<RobotStatusLaser>(text); }), kTypeError);
    }
}

} // namespace
