/*
 * Draws a map path as a cubic curve from p1 to p2, bent by p3 and p4. The curve and its bounds are
 * built once in the constructor; paint only picks a darker pen while the mouse is over it.
 */
#include <map_canvas/bezierpath.h>

#include <map_canvas/canvas_geometry.h>

#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {
constexpr int kPenWidth = 6;
} // namespace

BezierPath::BezierPath(QPointF p1, QPointF p2, QPointF p3, QPointF p4)
    : p1_(p1)
    , p2_(p2)
    , p3_(p3)
    , p4_(p4)
{
    setZValue(5);
    setAcceptHoverEvents(true);
    path_.moveTo(p1_);
    // cubicTo takes both control points first and the end point last, so p2 is where the curve
    // ends.
    path_.cubicTo(p3_, p4_, p2_);
    bounds_ = canvas_geometry::bezierPathBounds(p1_, p2_, p3_, p4_, kPenWidth);
}

QRectF BezierPath::boundingRect() const { return bounds_; }

void BezierPath::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    static const QPen pen(QColor(153, 77, 77, 100), kPenWidth);
    static const QPen hoverPen(QColor(128, 64, 64, 200), kPenWidth);
    static const QBrush clear(QColor(255, 255, 255, 0));
    painter->setPen((option->state & QStyle::State_MouseOver) ? hoverPen : pen);
    painter->setBrush(clear);
    painter->drawPath(path_);
}
