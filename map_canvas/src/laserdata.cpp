#include <map_canvas/laserdata.h>

#include <view_prefs/user_settings.h>

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <cstddef>

LaserDataItem::LaserDataItem(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle)
    : LaserDataItem()
{
    setScan(laser, range, minAngle, maxAngle, QTransform());
    // Placed by its position, it encloses what it paints.
    bounds_ = scanBounds_;
}

LaserDataItem::LaserDataItem()
    : s_(Settings::getScaleDistance())
{
    setZValue(5);
    // paint skips a scan that the exposed part of the view does not reach.
    setFlag(ItemUsesExtendedStyleOption);
}

void LaserDataItem::setScan(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle,
                            const QTransform& pose)
{
    // Its own copy, of the beams it draws: a scan of a million beams would
    // otherwise be copied whole at every refresh.
    laser_.ret_code = laser.ret_code;
    laser_.create_on = laser.create_on;
    laser_.err_msg = laser.err_msg;
    laser_.lasers.resize(laser.lasers.size());
    for (std::size_t i = 0; i < laser.lasers.size(); ++i) {
        const LaserData& from = laser.lasers[i];
        LaserData& to = laser_.lasers[i];
        to.device_info = from.device_info;
        to.header = from.header;
        to.install_info = from.install_info;
        const auto drawn = from.beams.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                    from.beams.size(), canvas_geometry::kMaxBeams));
        to.beams.assign(from.beams.begin(), drawn);
    }
    range_ = range;
    minAngle_ = minAngle;
    maxAngle_ = maxAngle;
    pose_ = pose;
    shapes_.clear();
    shapes_.reserve(static_cast<int>(laser_.lasers.size()));
    for (const LaserData& one : laser_.lasers)
        shapes_.append(canvas_geometry::laserScanShape(one, range_, minAngle_, maxAngle_, s_));
    // The mounting offset and the dots reach past a square of the range.
    scanBounds_ = pose_.mapRect(canvas_geometry::laserScanBounds(shapes_));
}

void LaserDataItem::clearScan()
{
    laser_ = RobotStatusLaser{};
    shapes_.clear();
    scanBounds_ = QRectF();
}

void LaserDataItem::setOld(bool old)
{
    if (old == old_) return;
    old_ = old;
    update(scanBounds_);
}

void LaserDataItem::setArea(const QRectF& area)
{
    if (area == bounds_) return;
    prepareGeometryChange();
    bounds_ = area;
}

void LaserDataItem::repaintChanges(double pixel)
{
    QVector<canvas_geometry::LaserScanShape> now;
    now.reserve(shapes_.size());
    for (const canvas_geometry::LaserScanShape& shape : shapes_) now.append(canvas_geometry::mappedShape(shape, pose_));
    if (scene()) {
        for (const QRectF& r : canvas_geometry::scanChangeRects(shown_, now, pixel)) scene()->update(mapRectToScene(r));
    }
    shown_ = std::move(now);
}

QRectF LaserDataItem::boundingRect() const { return bounds_; }

// A press reaches the item only where its scan is, as before it was kept.
QPainterPath LaserDataItem::shape() const
{
    QPainterPath path;
    if (!scanBounds_.isEmpty()) path.addRect(scanBounds_);
    return path;
}

void LaserDataItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mousePressEvent(event);
    update(scanBounds_);
}

void LaserDataItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    update(scanBounds_);
}

void LaserDataItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    using namespace canvas_geometry;
    static const QColor firstFill(217, 255, 255, 120);
    static const QColor otherFill(245, 179, 138, 50);
    static const QPen firstPen(firstFill, 1);
    static const QPen otherPen(otherFill, 1);
    static const QBrush firstBrush(firstFill);
    static const QBrush otherBrush(otherFill);
    static const QColor beamColour(0, 200, 0, 200);
    static const QColor originColour(200, 100, 0, 40);
    static const QPen beamPen(beamColour, 1);
    static const QPen originPen(originColour, 1);
    static const QBrush beamBrush(beamColour);
    static const QBrush originBrush(originColour);

    static const QColor oldFill(160, 160, 160, 60);
    static const QPen oldPen(oldFill, 1);
    static const QBrush oldBrush(oldFill);
    static const QColor oldBeamColour(120, 120, 120, 120);
    static const QPen oldBeamPen(oldBeamColour, 1);
    static const QBrush oldBeamBrush(oldBeamColour);

    if (shapes_.isEmpty() || !option->exposedRect.intersects(scanBounds_)) return;
    // A scan reaching past the item's area is cut at it: what lies outside
    // the bounding rectangle would never be repainted.
    const bool clipped = !bounds_.contains(scanBounds_);
    if (clipped) {
        painter->save();
        painter->setClipRect(bounds_, Qt::IntersectClip);
    }

    // The scan is drawn in the vehicle's frame, as an item placed at the
    // vehicle's pose would be.
    const QTransform itemTransform = painter->worldTransform();
    painter->setWorldTransform(pose_ * itemTransform);
    // Vertices closer than a pixel on screen are one to the eye.
    const double pixel = 1 / std::sqrt(std::abs(painter->worldTransform().determinant()));

    // Later lasers are drawn over earlier ones.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < shapes_.size(); ++i) {
        const LaserScanShape& shape = shapes_[i];
        mergeCloseVertices(shape.outline, pixel, merged_);
        // Qt's antialiased fill slows down sharply with the spikes of a
        // cluttered scan (about 150 ms for one scan of 541 beams); the faint
        // fill looks the same without it, and its edge keeps it.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(old_ ? oldBrush : i == 0 ? firstBrush : otherBrush);
        painter->drawPolygon(merged_, Qt::OddEvenFill);
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
        painter->setPen(old_ ? oldPen : i == 0 ? firstPen : otherPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPolygon(merged_, Qt::OddEvenFill);

        for (const QPointF& dot : shape.dots) {
            if (landsOnOrigin(shape, dot)) {
                painter->setPen(originPen);
                painter->setBrush(originBrush);
                painter->drawEllipse(dot, kOriginDotRadius, kOriginDotRadius);
            } else {
                painter->setPen(old_ ? oldBeamPen : beamPen);
                painter->setBrush(old_ ? oldBeamBrush : beamBrush);
                painter->drawEllipse(dot, kBeamDotRadius, kBeamDotRadius);
            }
        }
    }
    painter->setWorldTransform(itemTransform);
    if (clipped) painter->restore();
}
