#include <map_canvas/canvas_geometry.h>

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace canvas_geometry {

double toDegrees(double radians)
{
    return radians * 180 / kPi;
}

double zoomFactor(int sliderValue)
{
    return std::pow(2.0, (sliderValue - 70) / 15.0);
}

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

QColor safeRingColourWithoutBridge()
{
    return QColor(255, 0, 0, 255);
}

LaserScanShape laserScanShape(const LaserData& laser, double range, double minAngle, double maxAngle,
                              int scaleDistance)
{
    const LaserInstallInfo& mount = laser.install_info;
    const double s = scaleDistance;
    const double minRadians = minAngle * kPi / 180;
    const double maxRadians = maxAngle * kPi / 180;

    LaserScanShape shape;
    shape.origin = QPointF(mount.x, mount.y) * s;
    shape.outline.reserve(static_cast<int>(laser.beams.size()) + 1);
    shape.dots.reserve(static_cast<int>(laser.beams.size()));

    // A run of rejected beams pulls the outline back to the laser once every
    // 8 beams, so that a gap in the scan shows as a notch.
    int gap = 0;
    for (const BeamData& beam : laser.beams) {
        const bool accepted = range > beam.dist * s && beam.angle > minRadians && beam.angle < maxRadians;
        if (accepted) {
            const double direction = beam.angle + mount.yaw;
            const QPointF end = QPointF(beam.dist * std::cos(direction) + mount.x,
                                        beam.dist * std::sin(direction) + mount.y) * s;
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

bool landsOnOrigin(const LaserScanShape& shape, const QPointF& dot)
{
    return dot == shape.origin;
}

QRectF strokeBounds(const QRectF& r, double penWidth)
{
    const double reach = penWidth / 2 * M_SQRT2;
    return r.normalized().adjusted(-reach, -reach, reach, reach);
}

QRectF straightPathBounds(const QPointF& p1, const QPointF& p2, double penWidth)
{
    return strokeBounds(QRectF(p1, p2), penWidth);
}

QRectF bezierPathBounds(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4,
                        double penWidth)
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
