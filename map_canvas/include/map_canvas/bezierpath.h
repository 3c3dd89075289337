#pragma once

#include <map_canvas/map_item.h>

#include <QPainterPath>
#include <QPointF>

// A cubic Bezier path of the map, in scene units.
class BezierPath : public MapItem {
public:
    // p1 start, p2 end, p3 and p4 the control points.
    BezierPath(QPointF p1, QPointF p2, QPointF p3, QPointF p4);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointF p1_;
    QPointF p2_;
    QPointF p3_;
    QPointF p4_;
    QPainterPath path_;
    QRectF bounds_;
};
