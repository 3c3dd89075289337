/*
 * Typed records for the controller's map document, with the from_json overloads that fill them.
 * Each overload reads its keys through json_fields::read. A nested member is converted by the
 * overload for its own C++ type, so a document converts from AgvMapDataType through its lists down
 * to positions and properties. Fields are written in place: an absent key keeps the value the
 * record already held, except a station's heading. A key that fails to convert throws after the
 * keys read before it have been stored.
 */
#pragma once

#include <vehicle_client/records/json_fields.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The map document as the controller's map download returns it. Positions
// in metres in the map frame, headings in radians; nothing is converted.

struct MapPos {
    double x = 0;
    double y = 0;
};

struct MapLine {
    MapPos startPos;
    MapPos endPos;
};

struct MapHeader {
    std::string mapType;
    std::string mapName;
    MapPos minPos;
    MapPos maxPos;
    double resolution = 0;
    std::string version;
};

// A typed property of an advanced object; carried as received.
struct MapProperty {
    // Every typed slot is read whenever its key is present; nothing here uses the type word to
    // choose one.
    std::string key;
    std::string type;
    std::string value;
    int int32Value = 0;
    std::int64_t int64Value = 0;
    // A float value here passes only when its truncation lies in [0, 2^64): -0.5 truncates to -0
    // and stores 0, while -1.0 raises out_of_range 406.
    std::uint64_t uint64Value = 0;
    // Only integer fields are range-checked; a double arriving here is narrowed to float by the
    // library's own conversion.
    float floatValue = 0;
    double doubleValue = 0;
    // Read as a JSON array of numbers. Because char counts as an integer type, each float element
    // is checked against char's range, which the platform decides, before the library converts it.
    std::vector<char> bytesValue;
    std::string stringValue;
    bool boolValue = false;
};

// A named station.
struct AdvancedPoint {
    std::string className;
    std::string instanceName;
    MapPos pos;
    double dir = 0;
    std::vector<MapProperty> property;
    bool ignoreDir = false;
};

struct AdvancedLine {
    std::string className;
    std::string instanceName;
    MapLine line;
    std::vector<MapProperty> property;
};

// A path between two stations; "StraightPath" and "BezierPath" are drawn.
struct AdvancedCurve {
    std::string className;
    std::string instanceName;
    // These are full station records, so a curve's end points carry their own headings and
    // property lists.
    AdvancedPoint startPos;
    AdvancedPoint endPos;
    MapPos controlPos1;
    MapPos controlPos2;
    std::vector<MapProperty> property;
};

struct AdvancedArea {
    std::string className;
    std::string instanceName;
    std::vector<MapPos> posGroup;
    std::vector<MapProperty> property;
};

struct AgvMapDataType {
    // Not part of the document: the download sets it; read only when a
    // document carries the key.
    int ret_code = 0;
    std::string create_on;
    std::string err_msg;
    std::string mapDirectory;
    MapHeader header;
    std::vector<MapPos> normalPosList;
    std::vector<MapPos> rssiPosList;
    std::vector<MapLine> normalLineList;
    std::vector<AdvancedPoint> advancedPointList;
    std::vector<AdvancedLine> advancedLineList;
    std::vector<AdvancedCurve> advancedCurveList;
    std::vector<AdvancedArea> advancedAreaList;
};

// A position object without x or y keeps that coordinate; in a freshly built list element that is
// 0.
inline void from_json(const nlohmann::json& j, MapPos& r)
{
    KIVO_JSON_FIELD(j, r, x);
    KIVO_JSON_FIELD(j, r, y);
}

inline void from_json(const nlohmann::json& j, MapLine& r)
{
    KIVO_JSON_FIELD(j, r, startPos);
    KIVO_JSON_FIELD(j, r, endPos);
}

inline void from_json(const nlohmann::json& j, MapHeader& r)
{
    KIVO_JSON_FIELD(j, r, mapType);
    KIVO_JSON_FIELD(j, r, mapName);
    KIVO_JSON_FIELD(j, r, minPos);
    KIVO_JSON_FIELD(j, r, maxPos);
    KIVO_JSON_FIELD(j, r, resolution);
    KIVO_JSON_FIELD(j, r, version);
}

inline void from_json(const nlohmann::json& j, MapProperty& r)
{
    KIVO_JSON_FIELD(j, r, key);
    KIVO_JSON_FIELD(j, r, type);
    KIVO_JSON_FIELD(j, r, value);
    KIVO_JSON_FIELD(j, r, int32Value);
    KIVO_JSON_FIELD(j, r, int64Value);
    KIVO_JSON_FIELD(j, r, uint64Value);
    KIVO_JSON_FIELD(j, r, floatValue);
    KIVO_JSON_FIELD(j, r, doubleValue);
    KIVO_JSON_FIELD(j, r, bytesValue);
    KIVO_JSON_FIELD(j, r, stringValue);
    KIVO_JSON_FIELD(j, r, boolValue);
}

// A station without a heading faces 0, whatever it held before.
inline void from_json(const nlohmann::json& j, AdvancedPoint& r)
{
    KIVO_JSON_FIELD(j, r, className);
    KIVO_JSON_FIELD(j, r, instanceName);
    KIVO_JSON_FIELD(j, r, pos);
    // read reports presence, so the reset happens only when the key is absent; a present but
    // mistyped dir throws instead.
    if (!KIVO_JSON_FIELD(j, r, dir)) r.dir = 0;
    KIVO_JSON_FIELD(j, r, property);
    KIVO_JSON_FIELD(j, r, ignoreDir);
}

inline void from_json(const nlohmann::json& j, AdvancedLine& r)
{
    KIVO_JSON_FIELD(j, r, className);
    KIVO_JSON_FIELD(j, r, instanceName);
    KIVO_JSON_FIELD(j, r, line);
    KIVO_JSON_FIELD(j, r, property);
}

inline void from_json(const nlohmann::json& j, AdvancedCurve& r)
{
    KIVO_JSON_FIELD(j, r, className);
    KIVO_JSON_FIELD(j, r, instanceName);
    KIVO_JSON_FIELD(j, r, startPos);
    KIVO_JSON_FIELD(j, r, endPos);
    KIVO_JSON_FIELD(j, r, controlPos1);
    KIVO_JSON_FIELD(j, r, controlPos2);
    KIVO_JSON_FIELD(j, r, property);
}

inline void from_json(const nlohmann::json& j, AdvancedArea& r)
{
    KIVO_JSON_FIELD(j, r, className);
    KIVO_JSON_FIELD(j, r, instanceName);
    KIVO_JSON_FIELD(j, r, posGroup);
    KIVO_JSON_FIELD(j, r, property);
}

inline void from_json(const nlohmann::json& j, AgvMapDataType& r)
{
    // Reply fields come first, so a mistyped ret_code, create_on or err_msg throws before any map
    // content is stored.
    json_fields::readReplyFields(j, r);
    KIVO_JSON_FIELD(j, r, mapDirectory);
    KIVO_JSON_FIELD(j, r, header);
    KIVO_JSON_FIELD(j, r, normalPosList);
    KIVO_JSON_FIELD(j, r, rssiPosList);
    KIVO_JSON_FIELD(j, r, normalLineList);
    KIVO_JSON_FIELD(j, r, advancedPointList);
    KIVO_JSON_FIELD(j, r, advancedLineList);
    KIVO_JSON_FIELD(j, r, advancedCurveList);
    KIVO_JSON_FIELD(j, r, advancedAreaList);
}
