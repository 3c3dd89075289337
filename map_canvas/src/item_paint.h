#pragma once

#include <map_canvas/canvas_geometry.h>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>

// Painting helpers shared by the map items.
namespace item_paint {

// Every label of the canvas uses one family, drawn as outlines.
inline QFont canvasFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Microsoft YaHei"), pointSize, bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::ForceOutline);
    return font;
}

// Under the view's flipped y axis this makes text read upright on screen,
// whatever the item's rotation.
inline QTransform uprightLabelTransform(qreal itemRotation)
{
    QTransform transform;
    transform.scale(-1, 1);
    transform.rotate(itemRotation - 180);
    return transform;
}

// The label's extent in its upright frame, with a margin for antialiasing.
inline QRectF labelBounds(const QFont& font, const QString& text, const QPointF& baselineStart)
{
    const QRectF ink = QFontMetricsF(font).boundingRect(text);
    return ink.translated(baselineStart).adjusted(-2, -2, 2, 2);
}

// What the station mark and the vehicle marker draw apart from a label: the
// frame, the heading triangle (its tip stays at 35 whatever the factor), the
// dotted circle and the cross or dot at the centre.
inline QRectF markerBounds(int scale)
{
    const double n = scale;
    QRectF bounds = canvas_geometry::strokeBounds(QRectF(-49 * n, -49 * n, 98 * n, 98 * n), 1);
    bounds |= canvas_geometry::strokeBounds(QRectF(-40 * n, -28 * n, 80 * n, 56 * n), 2);
    bounds |= canvas_geometry::strokeBounds(
        QRectF(QPointF(std::min(25 * n, 35.0), -8 * n), QPointF(std::max(25 * n, 35.0), 8 * n)), 1);
    bounds |= canvas_geometry::strokeBounds(QRectF(-10 * n, -10 * n, 20 * n, 20 * n), 5);
    return bounds;
}

// The part the station mark and the vehicle marker share: the frame, the
// heading triangle and the dotted circle, with the given pens and fill.
inline void drawMarkerBody(QPainter* painter, int scale, const QPen& framePen, const QBrush& fill,
                           const QPen& circlePen)
{
    static const QPen headingPen(QColor(200, 0, 0, 150), 1);
    static const QBrush headingBrush(QColor(200, 0, 0, 150));
    static const QBrush clear(QColor(255, 255, 255, 0));
    const int n = scale;

    painter->setPen(framePen);
    painter->setBrush(fill);
    painter->drawRect(QRect(-40 * n, -28 * n, 80 * n, 56 * n));

    painter->setPen(headingPen);
    painter->setBrush(headingBrush);
    const QPoint heading[3] = {QPoint(25 * n, 8 * n), QPoint(25 * n, -8 * n), QPoint(35, 0)};
    painter->drawPolygon(heading, 3, Qt::OddEvenFill);

    painter->setPen(circlePen);
    painter->setBrush(clear);
    painter->drawEllipse(QPoint(0, 0), 49 * n, 49 * n);
}

// The farthest a rectangle reaches from the origin: a label turned by any
// rotation stays within that distance.
inline double reachFromOrigin(const QRectF& r)
{
    const double x = std::max(std::abs(r.left()), std::abs(r.right()));
    const double y = std::max(std::abs(r.top()), std::abs(r.bottom()));
    return std::hypot(x, y);
}

} // namespace item_paint
