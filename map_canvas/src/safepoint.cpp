/*
 * Draws a ring around the safe point and labels it with the minimum distance to one decimal place.
 * The ring's colour comes from that distance compared with the server's slow and stop distances.
 * setMinDist keeps the bounding box in step with the label through boundsFor. Each paint with a
 * server also sends the three distances to the debug log through tellDistances.
 */
#include <map_canvas/safepoint.h>

#include "item_paint.h"

#include <map_canvas/canvas_geometry.h>
#include <view_prefs/user_settings.h>

#include <QDebug>
#include <QPainter>

#include <utility>

namespace {

// The ring's size is fixed in item units and does not scale with L_, unlike the box in boundsFor.
const QRect kRing(-30, -30, 60, 60);
constexpr int kRingPenWidth = 6;
const QPointF kLabelAt(-20, 8);

QString distanceText(double dist) { return QString::number(dist, 'f', 1); }

} // namespace

SafePoint::SafePoint(std::shared_ptr<JsonrpcServer> server)
    : server_(std::move(server))
    , L_(Settings::getScaleLM())
    , font_(item_paint::canvasFont(18, false))
{
    setZValue(9);
    setAcceptHoverEvents(true);
    bounds_ = boundsFor(minDist_);
}

void SafePoint::setMinDist(double dist, bool)
{
    // Only a label that outgrows the box changes the item's size.
    const QRectF bounds = boundsFor(dist);
    // prepareGeometryChange must come before bounds_ changes, so that the scene's index drops the
    // old box. For example, a label growing from "9.5" to "123.4" may widen it.
    if (bounds != bounds_) {
        prepareGeometryChange();
        bounds_ = bounds;
    }
    minDist_ = dist;
}

QRectF SafePoint::boundsFor(double dist) const
{
    // The 80 by 80 box is grown to take in the stroked ring and the label.
    QRectF bounds(-40 * L_, -40 * L_, 80 * L_, 80 * L_);
    bounds |= canvas_geometry::strokeBounds(kRing, kRingPenWidth);
    // The label is mapped through the same upright transform that paint uses, so the box holds the
    // text where it is actually drawn.
    bounds |= item_paint::uprightLabelTransform(rotation())
                  .mapRect(item_paint::labelBounds(font_, distanceText(dist), kLabelAt));
    return bounds;
}

QRectF SafePoint::boundingRect() const { return bounds_; }

void SafePoint::tellDistances(double dist, double slow, double stop)
{
    const QString lines[] = {QStringLiteral("最短距离: ") + QString::number(dist, 'g', 6),
                             QStringLiteral("slow_dist距离: ") + QString::number(slow, 'g', 6),
                             QStringLiteral("stop_dist距离: ") + QString::number(stop, 'g', 6)};
    const std::string key = (lines[0] + '\n' + lines[1] + '\n' + lines[2]).toStdString();
    // The current key is logged as three lines. Any other text returned is logged on one line,
    // with its line breaks turned into ", ".
    for (const std::string& text : said_.see(key)) {
        if (text != key) {
            qDebug().noquote() << QString::fromStdString(text).replace('\n', QStringLiteral(", "));
            continue;
        }
        for (const QString& line : lines) qDebug().noquote() << line;
    }
}

void SafePoint::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    static const QPen labelPen(QColor(255, 0, 128, 255), 1);
    static const QBrush labelBrush(QColor(255, 0, 128, 255));

    const double d = minDist_;
    // Without a server, the ring takes a fixed colour and nothing is logged.
    QColor ring = canvas_geometry::safeRingColourWithoutBridge();
    if (server_) {
        ring = canvas_geometry::safeRingColour(d, server_->getSlowDist(), server_->getStopDist());
        tellDistances(d, server_->getSlowDist(), server_->getStopDist());
    }

    painter->setPen(QPen(ring, kRingPenWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(kRing);

    painter->setPen(labelPen);
    painter->setBrush(labelBrush);
    painter->setFont(font_);
    // The true argument puts the upright turn on top of the painter's item transform instead of
    // replacing it.
    painter->setTransform(item_paint::uprightLabelTransform(rotation()), true);
    painter->drawText(kLabelAt, distanceText(d));
}
