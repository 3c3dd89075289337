#include "logic/safety_detection.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace safety_detection {
namespace {

// Cell index trunc((value - origin) / res) along one axis with `count` cells.
// A quotient in (-1, 0) truncates to cell 0; anything not below `count`, a full
// cell or more below the origin, or NaN lies outside. The range is checked on
// the quotient itself, so a far-off point never reaches an integer cast.
bool cellIndex(double value, double origin, double res, std::size_t count, std::size_t& index)
{
    const double quotient = (value - origin) / res;
    if (!(quotient > -1.0 && quotient < static_cast<double>(count))) return false;
    index = static_cast<std::size_t>(std::max(quotient, 0.0));
    return true;
}

bool usableResolution(double res) { return std::isfinite(res) && res > 0; }

} // namespace

double gridBytes(double rows, double columns)
{
    // glibc's malloc: a 16-byte header, blocks in steps of 16.
    constexpr double kHeader = 16;
    const double rowBlock = kHeader + std::ceil(columns * sizeof(int) / 16) * 16;
    return rows * (sizeof(std::vector<int>) + rowBlock);
}

Grid rasterize(const AgvMapDataType& map, double res, int blur)
{
    const MapPos& minPos = map.header.minPos;
    const MapPos& maxPos = map.header.maxPos;
    // The bounds come from the vehicle: size the grid only once it is known to
    // be finite, non-empty and of a sane size.
    const double rowCount = usableResolution(res) ? std::trunc((maxPos.y - minPos.y) / res) : 0;
    const double columnCount = usableResolution(res) ? std::trunc((maxPos.x - minPos.x) / res) : 0;
    if (!(rowCount >= 1 && columnCount >= 1 && rowCount * columnCount <= kMaxGridCells &&
          gridBytes(rowCount, columnCount) <= kMaxGridBytes)) {
        qDebug() << "Safety grid not built: map bounds" << minPos.x << minPos.y << maxPos.x << maxPos.y << "resolution"
                 << res;
        return {};
    }
    const auto rows = static_cast<std::size_t>(rowCount);
    const auto columns = static_cast<std::size_t>(columnCount);
    Grid grid(rows, std::vector<int>(columns, 0));

    // Offsets -b/2 .. b/2 (exclusive), integer halves truncated toward zero;
    // in 64 bits so that no blur overflows.
    const long long low = -static_cast<long long>(blur) / 2;
    const long long high = static_cast<long long>(blur) / 2;
    for (const MapPos& p : map.normalPosList) {
        std::size_t row = 0;
        std::size_t column = 0;
        if (!cellIndex(p.y, minPos.y, res, rows, row) || !cellIndex(p.x, minPos.x, res, columns, column)) continue;
        ++grid[row][column];
        // The offsets clipped to the grid: the same cells as testing each one,
        // with work bounded by the grid whatever the blur.
        const auto r = static_cast<long long>(row);
        const auto c = static_cast<long long>(column);
        const long long firstColumn = std::max(low, -c);
        const long long endColumn = std::min(high, static_cast<long long>(columns) - c);
        const long long firstRow = std::max(low, -r);
        const long long endRow = std::min(high, static_cast<long long>(rows) - r);
        for (long long l = firstColumn; l < endColumn; ++l)
            for (long long m = firstRow; m < endRow; ++m)
                ++grid[static_cast<std::size_t>(r + m)][static_cast<std::size_t>(c + l)];
    }
    return grid;
}

std::vector<QPointF> pointsInRange(const RobotStatusLaser& scan, const Pose& pose, double range)
{
    struct Kept {
        double dist;
        QPointF pos;
    };
    std::vector<Kept> kept;
    std::size_t beams = 0;
    for (const LaserData& laser : scan.lasers) beams += laser.beams.size();
    kept.reserve(beams);
    const double cosTheta = std::cos(pose.angle);
    const double sinTheta = std::sin(pose.angle);
    for (const LaserData& laser : scan.lasers) {
        const LaserInstallInfo& mount = laser.install_info;
        for (const BeamData& beam : laser.beams) {
            if (beam.dist == 0) continue; // no echo
            const double a = mount.yaw + beam.angle;
            const double lx = std::cos(a) * beam.dist + mount.x;
            const double ly = std::sin(a) * beam.dist + mount.y;
            const double d = std::sqrt(lx * lx + ly * ly);
            if (!(d < range)) continue;
            const QPointF onMap(cosTheta * lx - sinTheta * ly + pose.x, sinTheta * lx + cosTheta * ly + pose.y);
            kept.push_back({d, onMap});
        }
    }
    // Runs on the GUI thread every refresh: O(k log k), not quadratic in the
    // points in range. NaN distances never get here, so the order is strict;
    // which of two exactly equal distances comes first does not matter.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.dist < b.dist; });

    std::vector<QPointF> points;
    points.reserve(kept.size());
    for (const Kept& k : kept) points.push_back(k.pos);
    return points;
}

bool hasCells(const Grid& grid) { return !grid.empty() && !grid.front().empty(); }

std::optional<FreePoint> nearestFreePoint(const std::vector<QPointF>& points, const Grid& grid, const MapPos& minPos,
                                          double res, const Pose& pose)
{
    if (!hasCells(grid) || !usableResolution(res)) return std::nullopt;

    const std::size_t rows = grid.size();
    const std::size_t columns = grid.front().size();
    for (const QPointF& p : points) {
        std::size_t row = 0;
        std::size_t column = 0;
        if (!cellIndex(p.y(), minPos.y, res, rows, row) || !cellIndex(p.x(), minPos.x, res, columns, column)) continue;
        const std::vector<int>& cells = grid[row];
        if (column >= cells.size() || cells[column] != 0) continue;
        const double dx = p.x() - pose.x;
        const double dy = p.y() - pose.y;
        return FreePoint{std::sqrt(dx * dx + dy * dy), p};
    }
    return std::nullopt;
}

} // namespace safety_detection
