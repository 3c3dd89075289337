#pragma once

#include <map_canvas/map_item.h>

// One normal point of the map (and the map's two corner points).
class Chip : public MapItem {
public:
    Chip();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};
