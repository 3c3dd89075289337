#pragma once

#include <map_canvas/map_item.h>

#include <QPointF>

// A straight path of the map, in scene units.
class StraightPath : public MapItem {
public:
    StraightPath(QPointF p1, QPointF p2);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointF p1_;
    QPointF p2_;
    QRectF bounds_;
};
