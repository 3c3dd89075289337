/*
 * Tests reading a map document, AgvMapDataType, and its parts: the header with its bounds, plain
 * position and line lists, advanced points, lines, curves and areas, and the MapProperty entries
 * they carry. Present keys are read at every depth, and absent keys keep their values, except a
 * station's dir, which resets to 0. Lists are replaced whole, values that are not objects read no
 * key, and wrong JSON types raise kTypeError.
 */
#include <vehicle_client/records/map.h>

#include "record_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace record_json;

namespace {

TEST(MapRecords, DocumentReadsEveryKey)
{
    // A document with every key and at least one element in each list, so each field read can be
    // checked.
    const auto map = read<AgvMapDataType>(R"({
      "ret_code": 0, "create_on": "c", "err_msg": "m", "mapDirectory": "/maps",
      "header": {"mapType": "2D-Map", "mapName": "warehouse-a", "minPos": {"x": -10, "y": -20},
                 "maxPos": {"x": 30, "y": 40}, "resolution": 0.02, "version": "1.0.6"},
      "normalPosList": [{"x": 1, "y": 2}, {"x": 3, "y": 4}],
      "rssiPosList": [{"x": 5, "y": 6}],
      "normalLineList": [{"startPos": {"x": 1, "y": 1}, "endPos": {"x": 2, "y": 2}}],
      "advancedPointList": [{"className": "LocationMark", "instanceName": "LM1", "pos": {"x": 5, "y": 6},
                             "dir": 1.5, "ignoreDir": true, "property": [{"key": "spin"}]}],
      "advancedLineList": [{"className": "ForbiddenLine", "instanceName": "FL1",
                            "line": {"startPos": {"x": 0, "y": 1}, "endPos": {"x": 2, "y": 3}},
                            "property": [{"key": "a"}, {"key": "b"}]}],
      "advancedCurveList": [{"className": "BezierPath", "instanceName": "LM1-LM2",
                             "startPos": {"instanceName": "LM1", "pos": {"x": 5, "y": 6}, "dir": 0.5},
                             "endPos": {"instanceName": "LM2", "pos": {"x": 7, "y": 8}},
                             "controlPos1": {"x": 5.5, "y": 6.5}, "controlPos2": {"x": 6.5, "y": 7.5},
                             "property": [{"key": "direction", "int32Value": 1}]}],
      "advancedAreaList": [{"className": "Area", "instanceName": "A1",
                            "posGroup": [{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 1, "y": 1}],
                            "property": []}]
    })");
    // The top-level reply fields sit beside the map data in the same object.
    EXPECT_EQ(map.ret_code, 0);
    EXPECT_EQ(map.create_on, "c");
    EXPECT_EQ(map.err_msg, "m");
    EXPECT_EQ(map.mapDirectory, "/maps");

    EXPECT_EQ(map.header.mapType, "2D-Map");
    EXPECT_EQ(map.header.mapName, "warehouse-a");
    EXPECT_EQ(map.header.minPos.x, -10);
    EXPECT_EQ(map.header.minPos.y, -20);
    EXPECT_EQ(map.header.maxPos.x, 30);
    EXPECT_EQ(map.header.maxPos.y, 40);
    EXPECT_EQ(map.header.resolution, 0.02);
    EXPECT_EQ(map.header.version, "1.0.6");

    // normalPosList and rssiPosList hold plain positions, while normalLineList holds start and end
    // pairs.
    ASSERT_EQ(map.normalPosList.size(), 2u);
    EXPECT_EQ(map.normalPosList[1].x, 3);
    EXPECT_EQ(map.normalPosList[1].y, 4);
    ASSERT_EQ(map.rssiPosList.size(), 1u);
    EXPECT_EQ(map.rssiPosList[0].y, 6);
    ASSERT_EQ(map.normalLineList.size(), 1u);
    EXPECT_EQ(map.normalLineList[0].endPos.x, 2);

    ASSERT_EQ(map.advancedPointList.size(), 1u);
    const AdvancedPoint& point = map.advancedPointList[0];
    EXPECT_EQ(point.className, "LocationMark");
    EXPECT_EQ(point.instanceName, "LM1");
    EXPECT_EQ(point.pos.x, 5);
    EXPECT_EQ(point.dir, 1.5);
    EXPECT_TRUE(point.ignoreDir);
    ASSERT_EQ(point.property.size(), 1u);
    EXPECT_EQ(point.property[0].key, "spin");

    ASSERT_EQ(map.advancedLineList.size(), 1u);
    EXPECT_EQ(map.advancedLineList[0].className, "ForbiddenLine");
    EXPECT_EQ(map.advancedLineList[0].instanceName, "FL1");
    EXPECT_EQ(map.advancedLineList[0].line.startPos.y, 1);
    EXPECT_EQ(map.advancedLineList[0].line.endPos.y, 3);
    EXPECT_EQ(map.advancedLineList[0].property.size(), 2u);

    ASSERT_EQ(map.advancedCurveList.size(), 1u);
    const AdvancedCurve& curve = map.advancedCurveList[0];
    EXPECT_EQ(curve.className, "BezierPath");
    EXPECT_EQ(curve.instanceName, "LM1-LM2");
    EXPECT_EQ(curve.startPos.instanceName, "LM1");
    EXPECT_EQ(curve.startPos.dir, 0.5);
    EXPECT_EQ(curve.endPos.pos.y, 8);
    // endPos gave no "dir", so it is 0 even though startPos had one.
    EXPECT_EQ(curve.endPos.dir, 0);
    EXPECT_EQ(curve.controlPos1.x, 5.5);
    EXPECT_EQ(curve.controlPos2.y, 7.5);
    ASSERT_EQ(curve.property.size(), 1u);
    EXPECT_EQ(curve.property[0].int32Value, 1);

    ASSERT_EQ(map.advancedAreaList.size(), 1u);
    EXPECT_EQ(map.advancedAreaList[0].className, "Area");
    EXPECT_EQ(map.advancedAreaList[0].instanceName, "A1");
    EXPECT_EQ(map.advancedAreaList[0].posGroup.size(), 3u);
    // An empty "property" array gives an empty list, not an error.
    EXPECT_TRUE(map.advancedAreaList[0].property.empty());
}

TEST(MapRecords, HeaderOnlyDocument)
{
    // Only the header bounds are given; every other field and list keeps its default.
    const auto map = read<AgvMapDataType>(
        R"({"header": {"minPos": {"x": -1.5, "y": -2}, "maxPos": {"x": 3, "y": 4.5}}})");
    EXPECT_EQ(map.header.minPos.x, -1.5);
    EXPECT_EQ(map.header.minPos.y, -2);
    EXPECT_EQ(map.header.maxPos.x, 3);
    EXPECT_EQ(map.header.maxPos.y, 4.5);
    EXPECT_EQ(map.header.mapName, "");
    EXPECT_EQ(map.ret_code, 0);
    EXPECT_TRUE(map.normalPosList.empty());
    EXPECT_TRUE(map.advancedPointList.empty());
    EXPECT_TRUE(map.advancedCurveList.empty());
}

// A station without "dir" faces 0, even when it faced elsewhere before;
// every other absent key keeps its value.
TEST(MapRecords, AbsentDirectionBecomesZero)
{
    // A fresh point without "dir" has heading 0 and no properties.
    const auto fresh = read<AdvancedPoint>(R"({"instanceName": "LM2", "pos": {"x": 1, "y": 2}})");
    EXPECT_EQ(fresh.dir, 0);
    EXPECT_TRUE(fresh.property.empty());

    // The second read supplies no "dir" each time, whether as an object, null or an array. dir
    // drops from 1.25 to 0, while className, pos, ignoreDir and property stay.
    for (const char* text : {R"({"instanceName": "LM3"})", "null", "[]"}) {
        SCOPED_TRACE(text);
        auto point = read<AdvancedPoint>(
            R"({"className": "LocationMark", "instanceName": "LM1", "pos": {"x": 1, "y": 2}, "dir": 1.25,
                "ignoreDir": true, "property": [{"key": "k"}]})");
        json::parse(text).get_to(point);
        EXPECT_EQ(point.dir, 0);
        EXPECT_EQ(point.className, "LocationMark");
        EXPECT_EQ(point.pos.y, 2);
        EXPECT_TRUE(point.ignoreDir);
        EXPECT_EQ(point.property.size(), 1u);
    }

    // startPos keeps its given 0.75, endPos has no "dir" and gets 0, and the control points stay
    // at their zero defaults.
    const auto curve = read<AdvancedCurve>(R"({"className": "StraightPath", "startPos": {"dir": 0.75}})");
    EXPECT_EQ(curve.startPos.dir, 0.75);
    EXPECT_EQ(curve.endPos.dir, 0);
    EXPECT_EQ(curve.controlPos1.x, 0);
    EXPECT_EQ(curve.controlPos2.y, 0);

    // An end point given again without "dir" loses its heading, keeps its position.
    auto filled = read<AdvancedCurve>(R"({"endPos": {"pos": {"x": 7, "y": 8}, "dir": 2}})");
    // endPos is given again without "dir", so its heading 2 becomes 0, its pos (7, 8) is kept, and
    // its name becomes LM9.
    json::parse(R"({"endPos": {"instanceName": "LM9"}})").get_to(filled);
    EXPECT_EQ(filled.endPos.dir, 0);
    EXPECT_EQ(filled.endPos.pos.x, 7);
    EXPECT_EQ(filled.endPos.instanceName, "LM9");
}

TEST(MapRecords, PropertyReadsElevenKeys)
{
    // int64 minimum and uint64 maximum are read exactly; bytesValue is a list of numbers, 65 and
    // 66 giving "AB".
    const auto p = read<MapProperty>(R"({"key": "k", "type": "t", "value": "v", "int32Value": -5,
        "int64Value": -9223372036854775808, "uint64Value": 18446744073709551615, "floatValue": 0.5,
        "doubleValue": 0.1, "bytesValue": [65, 66], "stringValue": "s", "boolValue": true})");
    EXPECT_EQ(p.key, "k");
    EXPECT_EQ(p.type, "t");
    EXPECT_EQ(p.value, "v");
    EXPECT_EQ(p.int32Value, -5);
    EXPECT_EQ(p.int64Value, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(p.uint64Value, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(p.floatValue, 0.5f);
    EXPECT_EQ(p.doubleValue, 0.1);
    EXPECT_EQ(std::string(p.bytesValue.begin(), p.bytesValue.end()), "AB");
    EXPECT_EQ(p.stringValue, "s");
    EXPECT_TRUE(p.boolValue);

    // Each byte is reduced to 8 bits; a bool counts as 0 or 1.
    const auto q = read<MapProperty>(R"({"bytesValue": [300, true], "int32Value": true})");
    EXPECT_EQ(q.bytesValue, (std::vector<char>{',', '\x01'}));
    EXPECT_EQ(q.int32Value, 1);
}

TEST(MapRecords, ListsReplacedWhole)
{
    auto map = read<AgvMapDataType>(R"({"normalPosList": [{"x": 1}, {"x": 2}, {"x": 3}],
        "advancedPointList": [{"instanceName": "LM1"}], "mapDirectory": "d"})");
    // normalPosList is replaced by one point whose absent x is 0. advancedPointList and
    // mapDirectory are absent and keep their values, and rssiPosList is set to empty.
    json::parse(R"({"normalPosList": [{"y": 9}], "rssiPosList": []})").get_to(map);
    ASSERT_EQ(map.normalPosList.size(), 1u);
    EXPECT_EQ(map.normalPosList[0].x, 0);
    EXPECT_EQ(map.normalPosList[0].y, 9);
    EXPECT_EQ(map.advancedPointList.size(), 1u);
    EXPECT_EQ(map.mapDirectory, "d");

    // Values that are not objects read no key, at any depth.
    const auto odd = read<AgvMapDataType>(R"({"header": [], "normalPosList": [5, null]})");
    EXPECT_EQ(odd.header.mapName, "");
    ASSERT_EQ(odd.normalPosList.size(), 2u);
    EXPECT_EQ(odd.normalPosList[1].x, 0);

    // A null document reads nothing, so every field stays at its default.
    const auto null = read<AgvMapDataType>("null");
    EXPECT_EQ(null.ret_code, 0);
    EXPECT_TRUE(null.normalPosList.empty());
    EXPECT_EQ(null.header.mapName, "");
}

TEST(MapRecords, TypeErrors)
{
    // Each text has one wrong JSON type. A null dir is an error even though an absent dir resets
    // to 0, a bool is rejected for uint64Value though int32Value accepts it, and a string is not
    // accepted for bytesValue.
    for (const char* text :
         {R"({"normalPosList": {"x": 1, "y": 2}})", R"({"normalPosList": [{"x": "1"}]})",
          R"({"header": {"mapName": null}})", R"({"advancedPointList": [{"dir": "1"}]})",
          R"({"advancedPointList": [{"dir": null}]})", R"({"advancedCurveList": [{"startPos": {"pos": {"y": true}}}]})",
          R"({"advancedAreaList": [{"property": [{"uint64Value": true}]}]})",
          R"({"advancedAreaList": [{"property": [{"bytesValue": "AB"}]}]})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorId([&] { read<AgvMapDataType>(text); }), kTypeError);
    }
}

} // namespace
