/*
 * Tests safety_detection's pipeline. rasterize turns a map's normal points into a grid of counts,
 * marking each point's own cell plus a blur square around it. pointsInRange places each echoing
 * beam first by its laser's mounting pose, then by the vehicle's pose, and keeps the points nearer
 * than the range. nearestFreePoint takes the nearest of those points whose cell is inside the grid
 * and holds zero. Edge cases use a fixed table, a random scene is checked against an independent
 * rule, and hostile bounds, points, blurs and resolutions must never build or index a bad grid.
 */
#include "logic/safety_detection.h"

#include <debug_capture.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace safety_detection;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Only the bounds and the normal points matter to rasterize here; everything else in the map stays
// default.
AgvMapDataType mapWithBounds(MapPos minPos, MapPos maxPos, std::vector<MapPos> normalPoints = {})
{
    AgvMapDataType map;
    map.header.minPos = minPos;
    map.header.maxPos = maxPos;
    map.normalPosList = std::move(normalPoints);
    return map;
}

struct Beam {
    double angle; // radians, as the record holds it
    double dist;
};

// Builds one laser with its mounting pose in the vehicle frame and its beams in the laser frame.
LaserData laser(double x, double y, double yaw, const std::vector<Beam>& beams)
{
    LaserData data;
    data.install_info.x = x;
    data.install_info.y = y;
    data.install_info.yaw = yaw;
    for (const Beam& b : beams) {
        BeamData beam;
        beam.angle = b.angle;
        beam.dist = b.dist;
        data.beams.push_back(beam);
    }
    return data;
}

struct Cell {
    std::size_t row;
    std::size_t column;
    int count;
};

// Lists cells row by row, matching how the table writes its expected cells, so comparing the text
// of the two lists also compares their order.
std::vector<Cell> nonZeroCells(const Grid& grid)
{
    std::vector<Cell> cells;
    for (std::size_t r = 0; r < grid.size(); ++r)
        for (std::size_t c = 0; c < grid[r].size(); ++c)
            if (grid[r][c] != 0) cells.push_back({r, c, grid[r][c]});
    return cells;
}

std::string text(const std::vector<Cell>& cells)
{
    std::string out;
    for (const Cell& c : cells)
        out += "(" + std::to_string(c.row) + "," + std::to_string(c.column) + "):" + std::to_string(c.count) + " ";
    return out;
}

} // namespace

// A 10 x 10 grid of 0.1 m cells over (0, 0)..(1, 1); the vehicle stands at
// (0.15, 0.15) facing +x with one laser at its centre.
TEST(SafetyDetection, EdgeCases)
{
    // (-7, -7) lies outside the map, so a pos that stays at it shows the search found nothing.
    const QPointF untouched(-7, -7);
    const double diagonal = std::sqrt(2.0);
    const struct {
        const char* name;
        std::vector<MapPos> normalPoints;
        int blur;
        std::vector<Beam> beams;
        double range;
        std::vector<Cell> cells; // every non-zero cell, row by row
        double dist;
        QPointF pos;
    } cases[] = {
        {"a point on the maximum x is outside", {{1.0, 0.55}}, 3, {}, 1, {}, 1000, untouched},
        {"a point on the maximum y is outside", {{0.55, 1.0}}, 3, {}, 1, {}, 1000, untouched},
        {"less than a cell below min x counts in column 0", {{-0.05, 0.55}}, 1, {}, 1, {{5, 0, 1}}, 1000, untouched},
        {"less than a cell below min y counts in row 0", {{0.55, -0.09}}, 1, {}, 1, {{0, 5, 1}}, 1000, untouched},
        {"a full cell or more below min is outside",
         {{-0.1, 0.55}, {0.55, -0.1}, {-0.25, 0.55}},
         3,
         {},
         1,
         {},
         1000,
         untouched},
        {"blur 1 marks the point's own cell only", {{0.55, 0.55}}, 1, {}, 1, {{5, 5, 1}}, 1000, untouched},
        {"blur 3 marks the cells before it",
         {{0.55, 0.55}},
         3,
         {},
         1,
         {{4, 4, 1}, {4, 5, 1}, {5, 4, 1}, {5, 5, 2}},
         1000,
         untouched},
        {"blur 4 runs from -2 to 1",
         {{0.55, 0.55}},
         4,
         {},
         1,
         {{3, 3, 1},
          {3, 4, 1},
          {3, 5, 1},
          {3, 6, 1},
          {4, 3, 1},
          {4, 4, 1},
          {4, 5, 1},
          {4, 6, 1},
          {5, 3, 1},
          {5, 4, 1},
          {5, 5, 2},
          {5, 6, 1},
          {6, 3, 1},
          {6, 4, 1},
          {6, 5, 1},
          {6, 6, 1}},
         1000,
         untouched},
        {"blur 3 at the corner stays inside the grid", {{0.05, 0.05}}, 3, {}, 1, {{0, 0, 2}}, 1000, untouched},
        {"a free point is found behind explained ones",
         {{0.55, 0.55}},
         3,
         {{kPi / 4, 0.4 * diagonal}, {kPi / 4, 0.3 * diagonal}, {0, 0.7}},
         1,
         {{4, 4, 1}, {4, 5, 1}, {5, 4, 1}, {5, 5, 2}},
         0.7,
         {0.85, 0.15}},
        {"an outside point is ignored even when nearest",
         {},
         3,
         {{kPi, 0.3}, {kPi / 2, 0.9}, {0, 0.7}},
         1,
         {},
         0.7,
         {0.85, 0.15}},
        {"a beam without echo is skipped", {}, 3, {{0, 0}}, 1, {}, 1000, untouched},
        {"a beam at exactly the range is out of it", {}, 3, {{0, 0.7}}, 0.7, {}, 1000, untouched},
        {"slow distance 0 gives 1000", {}, 3, {{0, 0.7}, {kPi / 2, 0.1}}, 0, {}, 1000, untouched},
    };
    // One pose serves every case; the laser sits at the vehicle's centre with yaw 0.
    const Pose pose{0.15, 0.15, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AgvMapDataType map = mapWithBounds({0, 0}, {1, 1}, c.normalPoints);
        const Grid grid = rasterize(map, 0.1, c.blur);
        ASSERT_EQ(grid.size(), 10u);
        ASSERT_EQ(grid.front().size(), 10u);
        EXPECT_EQ(text(nonZeroCells(grid)), text(c.cells));

        RobotStatusLaser scan;
        scan.lasers.push_back(laser(0, 0, 0, c.beams));
        const std::optional<FreePoint> found = nearestFreePoint(pointsInRange(scan, pose, c.range), grid,
                                                                map.header.minPos, 0.1, pose);
        EXPECT_EQ(found.has_value(), c.dist != 1000);
        const FreePoint result = found.value_or(FreePoint{kNothingFound, untouched});
        EXPECT_NEAR(result.dist, c.dist, 1e-12);
        EXPECT_NEAR(result.pos.x(), c.pos.x(), 1e-12);
        EXPECT_NEAR(result.pos.y(), c.pos.y(), 1e-12);
    }
}

// Mounting pose, then the vehicle's pose; no-echo beams and the range's edge
// drop out; the rest come nearest first.
TEST(SafetyDetection, PointsInRangeTransformAndOrder)
{
    // Expected points come from rotating each beam by the laser's yaw, adding its mount offset,
    // then applying the vehicle's pose.
    RobotStatusLaser scan;
    // Mounted 0.5 m ahead, facing left: a beam at angle 0 points along the vehicle's +y.
    scan.lasers.push_back(laser(0.5, 0, kPi / 2, {{0, 1.0}, {0, 0}, {-kPi / 2, 0.25}, {0, 3.0}}));
    // Mounted at the centre facing back.
    scan.lasers.push_back(laser(0, 0, kPi, {{0, 0.5}, {0, 2.0}}));
    // Vehicle at (2, 3) facing -x: vehicle (lx, ly) maps to (2 - lx, 3 - ly).
    const std::vector<QPointF> points = pointsInRange(scan, Pose{2, 3, kPi}, 2.0);

    // Distances: 0.5 (back, 0.5), 0.75 (front laser turned right, 0.25),
    // 1.118 (front laser's 1 m), 2.0 back beam (out: not below the range), 3.04 (out).
    const std::vector<QPointF> expected = {{2.5, 3}, {1.25, 3}, {1.5, 2}};
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points[i].x(), expected[i].x(), 1e-12);
        EXPECT_NEAR(points[i].y(), expected[i].y(), 1e-12);
    }
}

namespace {

// The rule written out directly, with none of the code under test: a cell is
// the truncated quotient, inside when 0 <= index < count; a laser point is
// explained when some normal point inside the grid covers its cell with its
// own cell or a blur offset.
struct OracleCell {
    // The fields are doubles so that a truncated huge or negative quotient is compared without any
    // integer conversion.
    double row;
    double column;
};

// For example, with min (0, 0), max (1, 1) and res 0.1: y = 0.55 gives row trunc(5.5) = 5 of 10
// rows, and x = -0.05 gives column 0.
std::optional<OracleCell> oracleCell(double x, double y, const MapHeader& header, double res)
{
    const double rows = std::trunc((header.maxPos.y - header.minPos.y) / res);
    const double columns = std::trunc((header.maxPos.x - header.minPos.x) / res);
    const double row = std::trunc((y - header.minPos.y) / res);
    const double column = std::trunc((x - header.minPos.x) / res);
    if (row >= 0 && row < rows && column >= 0 && column < columns) return OracleCell{row, column};
    return std::nullopt;
}

bool oracleExplained(const OracleCell& cell, const AgvMapDataType& map, double res, int blur)
{
    // Integer division sets the offsets: blur 3 gives -1..0, blur 4 gives -2..1, and blur 0, 1 or
    // any negative blur gives an empty range, leaving only the own cell.
    const double low = -(blur / 2);
    const double high = blur / 2;
    for (const MapPos& n : map.normalPosList) {
        const std::optional<OracleCell> own = oracleCell(n.x, n.y, map.header, res);
        if (!own) continue;
        const double dr = cell.row - own->row;
        const double dc = cell.column - own->column;
        if ((dr == 0 && dc == 0) || (dr >= low && dr < high && dc >= low && dc < high)) return true;
    }
    return false;
}

struct OracleAnswer {
    std::vector<double> distances; // of every free point at the least range, ties included
    std::vector<QPointF> positions;
};

OracleAnswer oracle(const AgvMapDataType& map, const RobotStatusLaser& scan, const Pose& pose, double range, double res,
                    int blur)
{
    OracleAnswer answer;
    double least = kInf;
    for (const LaserData& l : scan.lasers) {
        for (const BeamData& b : l.beams) {
            if (b.dist == 0) continue;
            const double a = l.install_info.yaw + b.angle;
            const double lx = std::cos(a) * b.dist + l.install_info.x;
            const double ly = std::sin(a) * b.dist + l.install_info.y;
            const double d = std::sqrt(lx * lx + ly * ly);
            // !(d < range) drops the range's edge and a NaN distance. Skipping d > least keeps
            // only points at least as near as the best so far, so ties are collected.
            if (!(d < range) || d > least) continue;
            const double mx = std::cos(pose.angle) * lx - std::sin(pose.angle) * ly + pose.x;
            const double my = std::sin(pose.angle) * lx + std::cos(pose.angle) * ly + pose.y;
            const std::optional<OracleCell> cell = oracleCell(mx, my, map.header, res);
            if (!cell || oracleExplained(*cell, map, res, blur)) continue;
            if (d < least) {
                least = d;
                // A strictly nearer free point discards the ties gathered so far.
                answer = {};
            }
            // The distance is recomputed in the map frame from the pose, because the test compares
            // it with == against what nearestFreePoint reports.
            answer.distances.push_back(std::sqrt((mx - pose.x) * (mx - pose.x) + (my - pose.y) * (my - pose.y)));
            answer.positions.push_back({mx, my});
        }
    }
    return answer;
}

} // namespace

TEST(SafetyDetection, AgreesWithTheRuleOnRandomScenes)
{
    // A fixed seed makes every run see the same 300 scenes.
    std::mt19937 random(20261214);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    const double resolutions[] = {0.05, 0.1, 0.2, 0.35};
    int found = 0;
    int missed = 0;

    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const double res = resolutions[round % 4];
        // Blur 0..5 covers the empty square, the own-cell-only case, and odd and even squares.
        const int blur = std::uniform_int_distribution<int>(0, 5)(random);
        const MapPos minPos{uniform(-20, 5), uniform(-20, 5)};
        const MapPos maxPos{minPos.x + uniform(1, 12), minPos.y + uniform(1, 12)};
        AgvMapDataType map = mapWithBounds(minPos, maxPos);
        // The pose may stand up to 1 m outside the bounds, so some beams start off the grid.
        const Pose pose{uniform(minPos.x - 1, maxPos.x + 1), uniform(minPos.y - 1, maxPos.y + 1), uniform(-kPi, kPi)};

        RobotStatusLaser scan;
        const int lasers = std::uniform_int_distribution<int>(1, 3)(random);
        for (int l = 0; l < lasers; ++l) {
            std::vector<Beam> beams;
            const int count = std::uniform_int_distribution<int>(20, 150)(random);
            // About one beam in ten has no echo.
            for (int b = 0; b < count; ++b) beams.push_back({uniform(-2.4, 2.4), chance(0.1) ? 0 : uniform(0.05, 8)});
            scan.lasers.push_back(laser(uniform(-0.6, 0.6), uniform(-0.6, 0.6), uniform(-kPi, kPi), beams));
        }
        // The map explains part of the scan, give or take a cell or two, and
        // has clutter of its own, some of it beyond the bounds.
        for (const LaserData& l : scan.lasers) {
            for (const BeamData& b : l.beams) {
                // About 40 % of beams get a normal point near their hit, shifted by up to 1.5
                // cells. That leaves some hits explained by their own cell, some by the blur, and
                // some not at all.
                if (!chance(0.4)) continue;
                const double a = l.install_info.yaw + b.angle;
                const double lx = std::cos(a) * b.dist + l.install_info.x;
                const double ly = std::sin(a) * b.dist + l.install_info.y;
                map.normalPosList.push_back(
                    {std::cos(pose.angle) * lx - std::sin(pose.angle) * ly + pose.x + uniform(-1.5, 1.5) * res,
                     std::sin(pose.angle) * lx + std::cos(pose.angle) * ly + pose.y + uniform(-1.5, 1.5) * res});
            }
        }
        // Clutter up to 1 m beyond the bounds checks that out-of-grid normal points mark nothing.
        for (int i = 0; i < 100; ++i)
            map.normalPosList.push_back({uniform(minPos.x - 1, maxPos.x + 1), uniform(minPos.y - 1, maxPos.y + 1)});
        // In about 5 % of rounds the range is 0, which must find nothing.
        const double range = chance(0.05) ? 0 : uniform(0.5, 6);

        const Grid grid = rasterize(map, res, blur);
        const std::optional<FreePoint> free = nearestFreePoint(pointsInRange(scan, pose, range), grid,
                                                               map.header.minPos, res, pose);
        const OracleAnswer expected = oracle(map, scan, pose, range, res, blur);

        ASSERT_EQ(free.has_value(), !expected.distances.empty());
        if (!free) {
            ++missed;
            continue;
        }
        ++found;
        const double dist = free->dist;
        const QPointF pos = free->pos;
        bool matched = false;
        // Any of the rule's tied nearest points may be the answer, so a match against any one of
        // them passes; both distance and position must be equal exactly.
        for (std::size_t i = 0; i < expected.distances.size(); ++i)
            matched = matched || (dist == expected.distances[i] && pos == expected.positions[i]);
        EXPECT_TRUE(matched) << "distance " << dist << ", the rule's " << expected.distances.front();
    }
    // Both outcomes must have been exercised for the comparison to mean anything.
    EXPECT_GT(found, 50);
    EXPECT_GT(missed, 20);
}

// Bounds and resolution come from the vehicle: none of these may size a grid.
TEST(SafetyDetection, HostileBoundsGiveAnEmptyGrid)
{
    // Each case must yield an empty grid with exactly one debug line starting "Safety grid not
    // built: map bounds", and a search over it must find nothing.
    const struct {
        const char* name;
        MapPos minPos;
        MapPos maxPos;
        double res;
    } cases[] = {
        {"NaN min x", {kNaN, 0}, {10, 10}, 0.1},
        {"NaN max y", {0, 0}, {10, kNaN}, 0.1},
        {"infinite max x", {0, 0}, {kInf, 10}, 0.1},
        {"infinite min y", {0, -kInf}, {10, 10}, 0.1},
        {"max below min", {10, 10}, {0, 0}, 0.1},
        {"zero extent", {0, 0}, {0, 10}, 0.1},
        {"extent below one cell", {0, 0}, {10, 0.05}, 0.1},
        {"resolution 0", {0, 0}, {10, 10}, 0},
        {"negative resolution", {-10, -10}, {0, 0}, -0.1},
        {"NaN resolution", {0, 0}, {10, 10}, kNaN},
        {"infinite resolution", {0, 0}, {10, 10}, kInf},
        {"a 1e9 m map", {0, 0}, {1e9, 1e9}, 0.1},
        {"bounds whose extent overflows", {-1e308, -1e308}, {1e308, 1e308}, 0.1},
        {"just over 50,000,000 cells", {0, 0}, {10001, 5000}, 1},
        // Under the cell bound, but one row per cell: gigabytes of row vectors.
        {"49.9 M rows of one cell", {0, 0}, {0.15, 4'990'000}, 0.1},
        {"5 M rows of two cells", {0, 0}, {2, 5'000'000}, 1},
    };
    RobotStatusLaser scan;
    scan.lasers.push_back(laser(0, 0, 0, {{0, 0.5}, {1, 1.5}}));
    const Pose pose{1, 1, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture debug;
        const Grid grid = rasterize(mapWithBounds(c.minPos, c.maxPos, {{1, 1}, {2, 2}}), c.res, 3);
        EXPECT_TRUE(grid.empty());
        const std::vector<std::string> lines = debug.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines.front().rfind("Safety grid not built: map bounds", 0), 0u) << lines.front();

        // The search gets the same bad minPos and resolution as the grid, and must still return
        // nothing.
        EXPECT_FALSE(nearestFreePoint(pointsInRange(scan, pose, 10), grid, c.minPos, c.res, pose));
    }
}

// Points and blurs no vehicle should send still never index outside the grid.
TEST(SafetyDetection, FarPointsAndExtremeBlursStayInsideTheGrid)
{
    // Non-finite and ±1e300 normal points must be dropped; only (0.55, 0.55), in cell (5, 5), is
    // marked.
    const AgvMapDataType map = mapWithBounds(
        {0, 0}, {1, 1}, {{kNaN, 0.5}, {0.5, kInf}, {1e300, 0.5}, {0.5, -1e300}, {-kInf, -kInf}, {0.55, 0.55}});
    struct Expected {
        int blur;
        int marked;   // cells with a count
        int ownCount; // count of the point's own cell (5, 5)
    };
    // INT_MAX covers all 100 cells, with the own cell at 2. INT_MIN, -3 and 0 give an empty
    // square, so only the own cell is marked, once.
    const Expected blurs[] = {{INT_MAX, 100, 2}, {INT_MIN, 1, 1}, {-3, 1, 1}, {0, 1, 1}};
    for (const Expected& e : blurs) {
        SCOPED_TRACE(e.blur);
        const Grid grid = rasterize(map, 0.1, e.blur);
        ASSERT_EQ(grid.size(), 10u);
        EXPECT_EQ(static_cast<int>(nonZeroCells(grid).size()), e.marked);
        EXPECT_EQ(grid[5][5], e.ownCount);
    }

    // A grid handed in with a short row: its cells beyond the row are not read.
    Grid ragged(10, std::vector<int>(10, 1));
    // Row 3 (y 0.3..0.4) keeps two cells. (0.95, 0.35) falls in column 9, past the row's end, so
    // it is not read and not taken. NaN and ±1e300 are outside. Column 1, cleared just below, is
    // free at 0.2 m from the pose.
    ragged[3].resize(2);
    const std::vector<QPointF> points = {{kNaN, 0.35}, {1e300, 0.35}, {-1e300, 0.35}, {0.95, 0.35}, {0.15, 0.35}};
    ragged[3][1] = 0;
    const std::optional<FreePoint> found = nearestFreePoint(points, ragged, {0, 0}, 0.1, Pose{0.15, 0.15, 0});
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->dist, 0.2, 1e-12);
    EXPECT_EQ(found->pos, QPointF(0.15, 0.35));

    // A resolution that cannot be one finds nothing, whatever the grid.
    Grid open(10, std::vector<int>(10, 0));
    // Resolution 0, negative, NaN or infinite finds nothing, even on an all-zero grid.
    for (const double res : {0.0, -0.1, kNaN, kInf}) {
        SCOPED_TRACE(res);
        EXPECT_FALSE(nearestFreePoint({{0.5, 0.5}}, open, {0, 0}, res, Pose{}));
    }
}

// Without a grid the search finds nothing and says nothing: telling the log
// once per stretch without a map is the panel's business.
TEST(SafetyDetection, WithoutAGridNothingIsFoundQuietly)
{
    const Grid grid = rasterize(mapWithBounds({0, 0}, {1, 1}), 0.1, 3);
    DebugCapture debug;
    // Grid(3) has three rows but no cells, and counts as no grid just like an empty one.
    for (const Grid& none : {Grid{}, Grid(3)}) {
        EXPECT_FALSE(hasCells(none));
        EXPECT_FALSE(nearestFreePoint({{0.5, 0.5}}, none, {0, 0}, 0.1, Pose{}));
    }
    EXPECT_TRUE(hasCells(grid));
    EXPECT_TRUE(nearestFreePoint({{0.5, 0.5}}, grid, {0, 0}, 0.1, Pose{}));
    // None of the calls above, with or without a grid, writes a debug line.
    EXPECT_TRUE(debug.lines().empty());
}
