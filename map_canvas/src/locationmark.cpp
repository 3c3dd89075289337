#include <map_canvas/locationmark.h>

#include "item_paint.h"

#include <map_canvas/canvas_geometry.h>
#include <view_prefs/user_settings.h>

#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {
// Smaller than this on screen, a mark is drawn as a speck.
constexpr double kSpeckPixels = 4;
} // namespace

LocationMark::LocationMark(const QString& name)
    : name_(name)
    , L_(Settings::getScaleLM())
    , font_(item_paint::canvasFont(24, true))
{
    setZValue(2);
    setAcceptHoverEvents(true);
    // The label turns with the mark, so its reach counts in every direction.
    const double labelReach = item_paint::reachFromOrigin(
        item_paint::labelBounds(font_, name_, canvas_geometry::stationLabelOrigin(name_, L_)));
    bounds_ = item_paint::markerBounds(L_) | QRectF(-labelReach, -labelReach, 2 * labelReach, 2 * labelReach);
}

QRectF LocationMark::boundingRect() const { return bounds_; }

void LocationMark::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    static const QPen framePen(QColor(0, 128, 0, 200), 2, Qt::DotLine);
    static const QBrush fill(QColor(245, 179, 138, 200));
    static const QBrush hoverFill(QColor(245, 179, 138, 200).lighter(120));
    static const QPen circlePen(QColor(245, 184, 148, 80), 1, Qt::DotLine);
    static const QPen crossPen(QColor(200, 0, 0, 100), 5);
    static const QBrush crossBrush(QColor(200, 0, 0, 100));
    static const QPen labelPen(QColor(50, 50, 50, 255), 1);
    static const QBrush labelBrush(QColor(50, 50, 50, 255));
    const int L = L_;

    // A site of tens of thousands of stations seen whole shows each as a
    // speck: its dotted outlines and its name in outlined glyphs would cost
    // as much as at full size (seconds for the first paint) and show as
    // nothing more. The speck keeps the body's colour.
    const double pixels = option->levelOfDetailFromTransform(painter->worldTransform());
    if (pixels * 98 * L < kSpeckPixels) {
        painter->fillRect(QRect(-40 * L, -28 * L, 80 * L, 56 * L), fill);
        return;
    }

    item_paint::drawMarkerBody(painter, L, framePen, (option->state & QStyle::State_MouseOver) ? hoverFill : fill,
                               circlePen);

    painter->setPen(crossPen);
    painter->setBrush(crossBrush);
    painter->drawLine(QPoint(-10 * L, 0), QPoint(10 * L, 0));
    painter->drawLine(QPoint(0, -10 * L), QPoint(0, 10 * L));

    // A name a few pixels high cannot be read.
    if (pixels * font_.pointSizeF() < kSpeckPixels) return;
    painter->setPen(labelPen);
    painter->setBrush(labelBrush);
    painter->setFont(font_);
    painter->setTransform(item_paint::uprightLabelTransform(rotation()), true);
    painter->drawText(canvas_geometry::stationLabelOrigin(name_, L), name_);
}
