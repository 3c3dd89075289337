/*
 * Draws a fixed straight line between two scene points as a hoverable item stacked at z 4, lighter
 * when idle and darker and more opaque under the mouse; the bounds are computed once from the
 * points and the pen width.
 */
#include <map_canvas/straightpath.h>

#include <map_canvas/canvas_geometry.h>

#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {
constexpr int kPenWidth = 6;
} // namespace

StraightPath::StraightPath(QPointF p1, QPointF p2)
    : p1_(p1)
    , p2_(p2)
    , bounds_(canvas_geometry::straightPathBounds(p1, p2, kPenWidth))
{
    setZValue(4);
    setAcceptHoverEvents(true);
}

QRectF StraightPath::boundingRect() const { return bounds_; }

void StraightPath::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // Both pens are static, built on the first paint and shared by every path, so changing a
    // colour changes all of them.
    static const QPen pen(QColor(121, 188, 255, 100), kPenWidth);
    static const QPen hoverPen(QColor(66, 160, 255, 200), kPenWidth);
    painter->setPen((option->state & QStyle::State_MouseOver) ? hoverPen : pen);
    painter->drawLine(p1_, p2_);
}
