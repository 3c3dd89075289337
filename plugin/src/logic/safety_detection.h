#pragma once

#include <vehicle_client/records/laser.h>
#include <vehicle_client/records/map.h>

#include <QPointF>

#include <optional>
#include <vector>

// The panel's obstacle measurement without the panel: the map's normal points
// rasterised into an occupancy grid, the laser points near the vehicle in map
// coordinates, and the nearest of them that the map does not explain.
namespace safety_detection {

// Rows along the map's y axis, columns along its x axis, both counted from the
// map header's minPos in cells of the grid resolution. 0 is a free cell.
using Grid = std::vector<std::vector<int>>;

// Where the vehicle stands on the map, in metres and radians.
struct Pose {
    double x = 0;
    double y = 0;
    double angle = 0;
};

// A laser scan with the vehicle's pose read in the same polling cycle, right
// before it: the scan is placed on the map with that pose, never with one
// of another moment.
struct PosedScan {
    RobotStatusLaser scan;
    Pose pose;
};

// The distance that stands for "nothing found".
inline constexpr double kNothingFound = 1000;

// Grids larger than this are refused: the bounds come from the vehicle.
inline constexpr double kMaxGridCells = 50'000'000;
// Each row is an allocation of its own: a map one cell wide and millions
// tall costs tens of bytes per cell, not four. Grids whose rows and cells
// together would take more than this are refused as well (50 million cells
// in square rows take 200 MB).
inline constexpr double kMaxGridBytes = 256.0 * 1024 * 1024;
// What a grid of these dimensions takes: per row its vector and its block
// with the allocator's header and rounding, per cell one int.
double gridBytes(double rows, double columns);

// Each normal point marks its own cell and, with `blur` b, the cells at row and
// column offsets from -b/2 up to but not including b/2. Bounds that are not
// finite and ascending, a resolution that is not finite and positive, more
// than kMaxGridCells cells or more than kMaxGridBytes give an empty grid.
Grid rasterize(const AgvMapDataType& map, double res, int blur);

// Map positions of the beams of every laser that end closer than `range` to
// the vehicle (beams with no echo skipped), nearest first.
std::vector<QPointF> pointsInRange(const RobotStatusLaser& scan, const Pose& pose, double range);

// A laser point that the map does not explain.
struct FreePoint {
    double dist = kNothingFound; // from the vehicle, metres
    QPointF pos;                 // on the map
};

// Whether `grid` has cells to search; without them every search finds nothing.
bool hasCells(const Grid& grid);

// The first of `points` on a free cell of `grid`, or nothing. Points outside
// the grid, and every point when the grid has no cells or the resolution is
// not finite and positive, are ignored.
std::optional<FreePoint> nearestFreePoint(const std::vector<QPointF>& points, const Grid& grid, const MapPos& minPos,
                                          double res, const Pose& pose);

} // namespace safety_detection
