/*
 * Paints the vehicle marker: the shared marker body, green when live and grey and faint when old,
 * with a red dot at its centre. Its size factor comes from the vehicle scale setting, read once at
 * construction, and the bounds are derived from it then.
 */
#include <map_canvas/currentagv.h>

#include "item_paint.h"

#include <view_prefs/user_settings.h>

#include <QPainter>

CurrentAGV::CurrentAGV()
    : A_(Settings::getScaleAgv())
{
    setZValue(3);
    setAcceptHoverEvents(true);
    bounds_ = item_paint::markerBounds(A_);
}

void CurrentAGV::setOld(bool old)
{
    // Only a real change asks for a repaint, so calling again with the same state costs nothing.
    if (old == old_) return;
    old_ = old;
    update();
}

QRectF CurrentAGV::boundingRect() const { return bounds_; }

void CurrentAGV::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    static const QPen bodyPen(QColor(0, 128, 0, 200), 2, Qt::DashLine);
    static const QBrush bodyBrush(QColor(0, 128, 0, 100));
    static const QPen markPen(QColor(200, 0, 0, 150), 1);
    static const QBrush markBrush(QColor(200, 0, 0, 150));
    static const QPen circlePen(QColor(0, 0, 150, 80), 1, Qt::DotLine);
    static const QPen oldBodyPen(QColor(128, 128, 128, 200), 2, Qt::DashLine);
    static const QBrush oldBodyBrush(QColor(128, 128, 128, 100));
    const int A = A_;

    // save and restore keep the lowered opacity from reaching whatever is painted after the
    // marker.
    painter->save();
    // Faint as well as grey: a marker standing still must not pass for live.
    if (old_) painter->setOpacity(painter->opacity() * 0.4);
    item_paint::drawMarkerBody(painter, A, old_ ? oldBodyPen : bodyPen, old_ ? oldBodyBrush : bodyBrush, circlePen);

    painter->setPen(markPen);
    painter->setBrush(markBrush);
    // The dot's radius is 2 × A, so with A = 1 it is 2, well inside the centre's allowance in
    // markerBounds.
    painter->drawEllipse(QPoint(0, 0), 2 * A, 2 * A);
    painter->restore();
}
