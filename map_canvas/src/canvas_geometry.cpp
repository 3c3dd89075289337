#include <map_canvas/canvas_geometry.h>

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace canvas_geometry {

double toDegrees(double radians) { return radians * 180 / kPi; }

double zoomFactor(int sliderValue) { return std::pow(2.0, (sliderValue - 70) / 15.0); }

QPointF stationLabelOrigin(const QString& name, int scaleLM)
{
    return QPointF(-5.0 * name.size() * scaleLM, 5.0 * scaleLM);
}

QColor safeRingColour(double dist, double slowDist, double stopDist)
{
    if (dist > slowDist) return QColor(0, 64, 0, 255);
    if (dist > stopDist) return QColor(255, 128, 255, 255);
    return QColor(255, 0, 0, 255);
}

QColor safeRingColourWithoutBridge() { return QColor(255, 0, 0, 255); }

bool drawable(double x, double y) { return std::abs(x) <= kMaxCoordinate && std::abs(y) <= kMaxCoordinate; }

bool drawable(const QPointF& metres) { return drawable(metres.x(), metres.y()); }

LaserScanShape laserScanShape(const LaserData& laser, double range, double minAngle, double maxAngle, int scaleDistance)
{
    const LaserInstallInfo& mount = laser.install_info;
    const double s = scaleDistance;
    const double minRadians = minAngle * kPi / 180;
    const double maxRadians = maxAngle * kPi / 180;

    LaserScanShape shape;
    if (!drawable(mount.x, mount.y) || !std::isfinite(mount.yaw)) return shape;
    shape.origin = QPointF(mount.x, mount.y) * s;
    const int beams = static_cast<int>(std::min<std::size_t>(laser.beams.size(), kMaxBeams));
    shape.outline.reserve(beams + 1);
    shape.dots.reserve(beams);

    // A run of rejected beams pulls the outline back to the laser once every
    // 8 beams, so that a gap in the scan shows as a notch.
    int gap = 0;
    for (int i = 0; i < beams; ++i) {
        const BeamData& beam = laser.beams[static_cast<std::size_t>(i)];
        bool accepted = range > beam.dist * s && beam.angle > minRadians && beam.angle < maxRadians;
        QPointF end;
        if (accepted) {
            const double direction = beam.angle + mount.yaw;
            end = QPointF(beam.dist * std::cos(direction) + mount.x, beam.dist * std::sin(direction) + mount.y);
            accepted = drawable(end);
        }
        if (accepted) {
            end *= s;
            shape.dots.append(end);
            shape.outline.append(end);
            gap = 0;
        } else if (gap <= 6) {
            ++gap;
        } else {
            shape.outline.append(shape.origin);
            gap = 0;
        }
    }
    shape.outline.append(shape.origin);
    return shape;
}

bool landsOnOrigin(const LaserScanShape& shape, const QPointF& dot) { return dot == shape.origin; }

QRectF strokeBounds(const QRectF& r, double penWidth)
{
    const double reach = penWidth / 2 * M_SQRT2;
    return r.normalized().adjusted(-reach, -reach, reach, reach);
}

QRectF straightPathBounds(const QPointF& p1, const QPointF& p2, double penWidth)
{
    return strokeBounds(QRectF(p1, p2), penWidth);
}

QRectF bezierPathBounds(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4, double penWidth)
{
    // A cubic curve stays inside the hull of its four points.
    const double left = std::min({p1.x(), p2.x(), p3.x(), p4.x()});
    const double right = std::max({p1.x(), p2.x(), p3.x(), p4.x()});
    const double top = std::min({p1.y(), p2.y(), p3.y(), p4.y()});
    const double bottom = std::max({p1.y(), p2.y(), p3.y(), p4.y()});
    return strokeBounds(QRectF(QPointF(left, top), QPointF(right, bottom)), penWidth);
}

QRectF laserScanBounds(const QVector<LaserScanShape>& shapes)
{
    // Every dot is a vertex of the outline; the widest dot and its pen reach
    // past it.
    const double reach = kBeamDotRadius + 0.5;
    QRectF bounds;
    for (const LaserScanShape& shape : shapes)
        bounds |= shape.outline.boundingRect().adjusted(-reach, -reach, reach, reach);
    return bounds;
}

} // namespace canvas_geometry

namespace canvas_geometry {

LaserScanShape mappedShape(const LaserScanShape& shape, const QTransform& transform)
{
    LaserScanShape mapped;
    mapped.origin = transform.map(shape.origin);
    mapped.outline = transform.map(shape.outline);
    mapped.dots.reserve(shape.dots.size());
    for (const QPointF& dot : shape.dots) mapped.dots.append(transform.map(dot));
    return mapped;
}

void mergeCloseVertices(const QPolygonF& outline, double minSpacing, QPolygonF& merged)
{
    merged.clear();
    const int n = outline.size();
    const double limit = minSpacing * minSpacing;
    for (int i = 0; i < n; ++i) {
        const QPointF& p = outline[i];
        if (i > 0 && i < n - 1) {
            const QPointF d = p - merged.last();
            if (d.x() * d.x() + d.y() * d.y() < limit) continue;
        }
        merged.append(p);
    }
}

namespace {

// Squares over an area, marked where the picture may have changed.
class ChangeGrid {
public:
    ChangeGrid(const QRectF& area, double side)
        : area_(area)
        , side_(side)
    {
        columns_ = std::max(1, static_cast<int>(std::ceil(area.width() / side)));
        rows_ = std::max(1, static_cast<int>(std::ceil(area.height() / side)));
        marked_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
    }

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    double rowCentre(int row) const { return area_.top() + (row + 0.5) * side_; }
    double columnCentre(int column) const { return area_.left() + (column + 0.5) * side_; }

    void markRect(const QRectF& r)
    {
        const int left = column(r.left());
        const int right = column(r.right());
        const int top = row(r.top());
        const int bottom = row(r.bottom());
        for (int y = top; y <= bottom; ++y) std::fill_n(marked_.begin() + index(left, y), right - left + 1, 1);
    }

    // Every square within `reach` of the segment: samples no further apart
    // than half a square, each marking what lies within reach of it and of
    // the stretch of the segment around it.
    void markSegment(const QPointF& a, const QPointF& b, double reach)
    {
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        const int steps = std::max(1, static_cast<int>(std::ceil(length / (side_ / 2))));
        const double around = reach + length / steps / 2;
        for (int k = 0; k <= steps; ++k) {
            const QPointF p = a + d * (static_cast<double>(k) / steps);
            markRect(QRectF(p.x() - around, p.y() - around, 2 * around, 2 * around));
        }
    }

    void mark(int column, int row) { marked_[index(column, row)] = 1; }

    double markedShare() const
    {
        return static_cast<double>(std::count(marked_.begin(), marked_.end(), 1)) / static_cast<double>(marked_.size());
    }

    // Runs of marked squares, one rectangle per run and row.
    QVector<QRectF> rects() const
    {
        QVector<QRectF> out;
        for (int y = 0; y < rows_; ++y) {
            for (int x = 0; x < columns_;) {
                if (!marked_[index(x, y)]) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < columns_ && marked_[index(x, y)]) ++x;
                out.append(QRectF(area_.left() + start * side_, area_.top() + y * side_, (x - start) * side_, side_));
            }
        }
        return out;
    }

private:
    int column(double x) const
    {
        return std::clamp(static_cast<int>(std::floor((x - area_.left()) / side_)), 0, columns_ - 1);
    }
    int row(double y) const
    {
        return std::clamp(static_cast<int>(std::floor((y - area_.top()) / side_)), 0, rows_ - 1);
    }
    std::size_t index(int column, int row) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    }

    QRectF area_;
    double side_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<char> marked_;
};

bool sameShape(const LaserScanShape& a, const LaserScanShape& b)
{
    return a.origin == b.origin && a.outline == b.outline && a.dots == b.dots;
}

// Where a horizontal line crosses the closed outline.
void addCrossings(const QPolygonF& outline, double y, std::vector<double>& crossings)
{
    const int n = outline.size();
    for (int i = 0; i < n; ++i) {
        const QPointF& a = outline[i];
        const QPointF& b = outline[(i + 1) % n];
        if ((a.y() <= y) == (b.y() <= y)) continue;
        crossings.push_back(a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
    }
}

} // namespace

QVector<QRectF> scanChangeRects(const QVector<LaserScanShape>& before, const QVector<LaserScanShape>& after,
                                double pixel)
{
    // The outline's pen and its antialiasing, and the vertices a paint
    // merges, stay within outlineReach of the outline; a dot and its pen
    // within dotReach of its centre.
    const double outlineReach = 0.5 + 3 * pixel;
    const double dotReach = kBeamDotRadius + 0.5 + 3 * pixel;

    const int lasers = std::max(before.size(), after.size());
    static const LaserScanShape none;
    auto shapeOf = [&](const QVector<LaserScanShape>& shapes, int i) -> const LaserScanShape& {
        return i < shapes.size() ? shapes[i] : none;
    };

    QVector<int> changed;
    QRectF area;
    for (int i = 0; i < lasers; ++i) {
        const LaserScanShape& a = shapeOf(before, i);
        const LaserScanShape& b = shapeOf(after, i);
        if (sameShape(a, b)) continue;
        changed.append(i);
        for (const LaserScanShape* s : {&a, &b}) {
            const double reach = s->dots.isEmpty() ? outlineReach : dotReach;
            if (!s->outline.isEmpty()) area |= s->outline.boundingRect().adjusted(-reach, -reach, reach, reach);
        }
    }
    if (changed.isEmpty()) return {};

    // Squares of about 16 pixels; a wide area on a close view gets larger
    // ones rather than a grid of millions.
    const double side = std::max({16 * pixel, area.width() / 256, area.height() / 256});
    ChangeGrid grid(area, side);

    std::vector<double> crossings;
    for (int i : changed) {
        for (const LaserScanShape* s : {&shapeOf(before, i), &shapeOf(after, i)}) {
            const int n = s->outline.size();
            for (int k = 0; k < n; ++k) grid.markSegment(s->outline[k], s->outline[(k + 1) % n], outlineReach);
            for (const QPointF& dot : s->dots)
                grid.markRect(QRectF(dot.x() - dotReach, dot.y() - dotReach, 2 * dotReach, 2 * dotReach));
        }
    }
    // A scan that changed all over (a new cluttered scan whose spikes cross
    // most squares) is repainted whole: one rectangle is cheaper for Qt to
    // paint through than a region of hundreds, and few squares are spared.
    if (grid.markedShare() > 0.5) return {area};

    for (int i : changed) {
        // Away from every outline a square is filled all over or not at all
        // in each picture: it changed where the two fills differ at its
        // centre, which is where the crossings of both outlines, taken
        // together, leave an odd count to the left.
        for (int row = 0; row < grid.rows(); ++row) {
            const double y = grid.rowCentre(row);
            crossings.clear();
            addCrossings(shapeOf(before, i).outline, y, crossings);
            addCrossings(shapeOf(after, i).outline, y, crossings);
            std::sort(crossings.begin(), crossings.end());
            std::size_t next = 0;
            for (int column = 0; column < grid.columns(); ++column) {
                const double x = grid.columnCentre(column);
                while (next < crossings.size() && crossings[next] <= x) ++next;
                if (next % 2 == 1) grid.mark(column, row);
            }
        }
    }
    return grid.rects();
}

} // namespace canvas_geometry
