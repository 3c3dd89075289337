/*
 * Paints the origin marker: a red x axis and a green y axis with arrowheads, a red dot at the
 * origin and three labels. Everything is laid out in fixed units, then scaled by 1/k_, so the
 * marker shrinks as the axis scale setting grows. The bounds are worked out once, unscaled, and
 * divided by k_ whenever they are asked for. setScaleAxis must be used to change k_, since it
 * tells the scene first.
 */
#include <map_canvas/coordinateaxis.h>

#include "item_paint.h"

#include <map_canvas/canvas_geometry.h>
#include <view_prefs/user_settings.h>

#include <QPainter>

namespace {

struct AxisLabel {
    const char* text;
    QPointF at;
};
// Label positions are baseline starts in the upright label frame, not in the item's frame.
const AxisLabel kRedLabels[] = {{"0,0", QPointF(-20, 20)}, {"x", QPointF(55, 20)}};
const AxisLabel kGreenLabel = {"y", QPointF(-20, -55)};

} // namespace

CoordinateAxis::CoordinateAxis()
    : k_(Settings::getScaleAxis())
    , font_(item_paint::canvasFont(10, false))
{
    setZValue(6);
    // Lines, arrows and the origin dot lie within 65 of the origin.
    unscaledBounds_ = canvas_geometry::strokeBounds(QRectF(-5, -5, 70, 70), 2);
    // The labels' bounds are found in their upright frame and mapped back into the item's frame,
    // using the rotation the item has at this point.
    const QTransform upright = item_paint::uprightLabelTransform(rotation());
    for (const AxisLabel& label : kRedLabels)
        unscaledBounds_ |= upright.mapRect(item_paint::labelBounds(font_, QLatin1String(label.text), label.at));
    unscaledBounds_ |= upright.mapRect(item_paint::labelBounds(font_, QLatin1String(kGreenLabel.text), kGreenLabel.at));
}

void CoordinateAxis::setScaleAxis(double k)
{
    // The drawing grows and shrinks with 1/k.
    prepareGeometryChange();
    k_ = k;
}

QRectF CoordinateAxis::boundingRect() const
{
    // For example, the lines' part reaches from -6.41 to 66.41 (the pen of 2 adds 1.41 per side);
    // with k_ = 2 that becomes -3.21 to 33.21.
    return QRectF(unscaledBounds_.topLeft() / k_, unscaledBounds_.size() / k_);
}

void CoordinateAxis::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    static const QColor red(255, 0, 0, 255);
    static const QColor green(0, 87, 0, 255);
    static const QPen redPen(red, 1);
    static const QPen greenPen(green, 1);
    static const QPen originPen(red, 2);
    static const QBrush redBrush(red);
    static const QBrush greenBrush(green);

    // The scale is applied first, so the lines, the arrows, the dot and the text all shrink with
    // k_.
    painter->scale(1 / k_, 1 / k_);

    painter->setPen(redPen);
    painter->drawLine(QPoint(0, 0), QPoint(60, 0));
    painter->setBrush(redBrush);
    // The tip at 65 is why the bounds reach 65 from the origin.
    const QPoint xArrow[3] = {QPoint(60, 5), QPoint(60, -5), QPoint(65, 0)};
    painter->drawPolygon(xArrow, 3, Qt::OddEvenFill);

    painter->setPen(greenPen);
    painter->drawLine(QPoint(0, 0), QPoint(0, 60));
    painter->setBrush(greenBrush);
    const QPoint yArrow[3] = {QPoint(-5, 60), QPoint(5, 60), QPoint(0, 65)};
    painter->drawPolygon(yArrow, 3, Qt::OddEvenFill);

    painter->setPen(originPen);
    painter->setBrush(redBrush);
    painter->drawEllipse(QPoint(0, 0), 4, 4);

    painter->setFont(font_);
    // Combined with the scale already set, this keeps the text upright on screen under the view's
    // flipped y axis.
    painter->setTransform(item_paint::uprightLabelTransform(rotation()), true);
    painter->setPen(redPen);
    for (const AxisLabel& label : kRedLabels) painter->drawText(label.at, QLatin1String(label.text));
    painter->setPen(greenPen);
    painter->drawText(kGreenLabel.at, QLatin1String(kGreenLabel.text));
}
