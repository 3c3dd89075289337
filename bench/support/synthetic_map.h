/*
 * Builds a map document as one JSON string: a header, `normalPosList` of bare points,
 * `advancedPointList` of stations, and `advancedCurveList`, where each curve embeds both of its
 * end stations in full. Every number comes from one `Coordinates` generator that is created fresh
 * for each call with a fixed seed, and it is used in a fixed order, so the text depends only on
 * the size. Each section loop appends into the same reserved string.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A map document as the controller's map download returns it, generated
// deterministically: the same size gives the same text on every call.
// The default size is a large site: about 16 MB of JSON.
namespace bench_support {

struct SyntheticMapSize {
    int normalPoints = 200000;
    int advancedPoints = 2000;
    int curves = 2000;
};

namespace detail {

// splitmix64: full-precision coordinates without depending on <random>'s
// distributions, whose output differs between standard libraries.
class Coordinates {
public:
    double next(double low, double high)
    {
        // One splitmix64 step adds a fixed increment to the state and mixes a copy of it. The top
        // 53 bits scaled by 2^-53 give a value in [0, 1), so the result lies in [low, high).
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return low + (high - low) * static_cast<double>(z >> 11) * 0x1p-53;
    }

private:
    // A fixed seed: every new generator yields the same sequence.
    std::uint64_t state_ = 0x5EED;
};

inline void appendNumber(std::string& out, double value)
{
    char text[32];
    // %.17g gives enough digits for a double to read back exactly. For example,
    // "-59.123456789012345" fits easily in 32 bytes.
    const int length = std::snprintf(text, sizeof text, "%.17g", value);
    out.append(text, static_cast<std::size_t>(length));
}

inline void appendPos(std::string& out, Coordinates& c)
{
    out += "{\"x\": ";
    // x lies in [-60, 60) and y in [-40, 40), inside the header's minPos and maxPos.
    appendNumber(out, c.next(-60, 60));
    out += ", \"y\": ";
    appendNumber(out, c.next(-40, 40));
    out += '}';
}

// Curves carry whole stations at their ends, properties included.
inline void appendStation(std::string& out, Coordinates& c, int index)
{
    out += "{\"className\": \"LocationMark\", \"instanceName\": \"LM" + std::to_string(index) + "\", \"pos\": ";
    appendPos(out, c);
    out += ", \"dir\": ";
    appendNumber(out, c.next(-3.14159, 3.14159));
    out += ", \"ignoreDir\": false, \"property\": ["
           "{\"key\": \"spin\", \"type\": \"bool\", \"value\": \"ZmFsc2U=\", \"boolValue\": false}, "
           "{\"key\": \"recfile\", \"type\": \"string\", \"value\": \"bG0ucmVj\", \"stringValue\": \"lm.rec\"}, "
           "{\"key\": \"dockHeight\", \"type\": \"double\", \"value\": \"MC4z\", \"doubleValue\": 0.3}, "
           "{\"key\": \"shelfId\", \"type\": \"int\", \"value\": \"MTI=\", \"int32Value\": 12}, "
           "{\"key\": \"tag\", \"type\": \"bytes\", \"value\": \"QUI=\", \"bytesValue\": [65, 66]}]}";
}

inline void appendCurve(std::string& out, Coordinates& c, int index, int stations)
{
    // With stations, both ends wrap into [0, stations). For example, with stations 2000 and index
    // 300, from is 300 and to is 2101 % 2000 = 101. Without stations, the names are just index and
    // index + 1. The end stations draw fresh coordinates, so they do not sit where the listed
    // station of the same name does.
    const int from = stations > 0 ? index % stations : index;
    const int to = stations > 0 ? (index * 7 + 1) % stations : index + 1;
    // Odd indices give straight paths and even ones Bezier paths; both carry two control points.
    out += index % 2 ? "{\"className\": \"StraightPath\"" : "{\"className\": \"BezierPath\"";
    out += ", \"instanceName\": \"LM" + std::to_string(from) + "-LM" + std::to_string(to) + "\", \"startPos\": ";
    appendStation(out, c, from);
    out += ", \"endPos\": ";
    appendStation(out, c, to);
    out += ", \"controlPos1\": ";
    appendPos(out, c);
    out += ", \"controlPos2\": ";
    appendPos(out, c);
    out += ", \"property\": ["
           "{\"key\": \"direction\", \"type\": \"int\", \"value\": \"MA==\", \"int32Value\": 0}, "
           "{\"key\": \"movestyle\", \"type\": \"int\", \"value\": \"MA==\", \"int32Value\": 0}, "
           "{\"key\": \"maxspeed\", \"type\": \"double\", \"value\": \"MS4y\", \"doubleValue\": 1.2}, "
           "{\"key\": \"maxrot\", \"type\": \"double\", \"value\": \"MC44\", \"doubleValue\": 0.8}, "
           "{\"key\": \"loadMaxSpeed\", \"type\": \"double\", \"value\": \"MC42\", \"doubleValue\": 0.6}, "
           "{\"key\": \"forbiddenRotAngle\", \"type\": \"double\", \"value\": \"OTA=\", \"doubleValue\": 90}, "
           "{\"key\": \"maxacc\", \"type\": \"double\", \"value\": \"MC41\", \"doubleValue\": 0.5}, "
           "{\"key\": \"maxdec\", \"type\": \"double\", \"value\": \"MC41\", \"doubleValue\": 0.5}, "
           "{\"key\": \"spin\", \"type\": \"bool\", \"value\": \"ZmFsc2U=\", \"boolValue\": false}, "
           "{\"key\": \"laneId\", \"type\": \"uint64\", \"value\": \"Nw==\", \"uint64Value\": 7}]}";
}

} // namespace detail

inline std::string syntheticMapJson(const SyntheticMapSize& size = {})
{
    detail::Coordinates c;
    std::string out;
    // A capacity hint from rough bytes per element. The default size gives 200000*56 + 2000*640 +
    // 2000*2800 + 1024, about 18 MB; a wrong estimate only means the string grows.
    out.reserve(static_cast<std::size_t>(size.normalPoints) * 56 + static_cast<std::size_t>(size.advancedPoints) * 640 +
                static_cast<std::size_t>(size.curves) * 2800 + 1024);
    out += "{\"mapDirectory\": \"\", \"header\": {\"mapType\": \"2D-Map\", \"mapName\": \"synthetic\", "
           "\"minPos\": {\"x\": -60, \"y\": -40}, \"maxPos\": {\"x\": 60, \"y\": 40}, \"resolution\": 0.02, "
           "\"version\": \"1.0.6\"}, \"normalPosList\": [";
    for (int i = 0; i < size.normalPoints; ++i) {
        // The separator goes before every element but the first, so a count of 0 gives an empty
        // array.
        if (i) out += ", ";
        detail::appendPos(out, c);
    }
    out += "], \"advancedPointList\": [";
    for (int i = 0; i < size.advancedPoints; ++i) {
        if (i) out += ", ";
        detail::appendStation(out, c, i);
    }
    out += "], \"advancedCurveList\": [";
    for (int i = 0; i < size.curves; ++i) {
        if (i) out += ", ";
        detail::appendCurve(out, c, i, size.advancedPoints);
    }
    out += "]}";
    return out;
}

} // namespace bench_support
