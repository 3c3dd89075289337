#pragma once

#include <map_canvas/map_item.h>

// The vehicle marker.
class CurrentAGV : public MapItem {
public:
    CurrentAGV();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    int A_;
    QRectF bounds_;
};
