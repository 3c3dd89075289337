#include <map_canvas/laserdata.h>

#include <view_prefs/user_settings.h>

#include <QPainter>

LaserDataItem::LaserDataItem(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle)
    : laser_(laser), range_(range), minAngle_(minAngle), maxAngle_(maxAngle), s_(Settings::getScaleDistance())
{
    setZValue(5);
    shapes_.reserve(static_cast<int>(laser_.lasers.size()));
    for (const LaserData& one : laser_.lasers)
        shapes_.append(canvas_geometry::laserScanShape(one, range_, minAngle_, maxAngle_, s_));
    // The mounting offset and the dots reach past a square of the range.
    bounds_ = canvas_geometry::laserScanBounds(shapes_);
}

QRectF LaserDataItem::boundingRect() const
{
    return bounds_;
}

void LaserDataItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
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

    // Later lasers are drawn over earlier ones.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < shapes_.size(); ++i) {
        const LaserScanShape& shape = shapes_[i];
        // Qt's antialiased fill slows down sharply with the spikes of a
        // cluttered scan (about 150 ms for one scan of 541 beams); the faint
        // fill looks the same without it, and its edge keeps it.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(i == 0 ? firstBrush : otherBrush);
        painter->drawPolygon(shape.outline, Qt::OddEvenFill);
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
        painter->setPen(i == 0 ? firstPen : otherPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPolygon(shape.outline, Qt::OddEvenFill);

        for (const QPointF& dot : shape.dots) {
            if (landsOnOrigin(shape, dot)) {
                painter->setPen(originPen);
                painter->setBrush(originBrush);
                painter->drawEllipse(dot, kOriginDotRadius, kOriginDotRadius);
            } else {
                painter->setPen(beamPen);
                painter->setBrush(beamBrush);
                painter->drawEllipse(dot, kBeamDotRadius, kBeamDotRadius);
            }
        }
    }
}
