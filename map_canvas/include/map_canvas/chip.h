#pragma once

#include <map_canvas/map_item.h>

#include <QRectF>

// One normal point of the map (and the map's two corner points).
class Chip : public MapItem {
public:
    Chip();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

// The chips of one square of the map, as its children. Qt walks every
// top-level item of the scene after any item changed and indexes every item
// it may have to paint: with the chips under tiles both count tiles, not
// points. A tile paints nothing itself and stays at the origin, so a chip's
// position is its scene position.
class ChipTile : public QGraphicsItem {
public:
    ChipTile();

    // Takes the chip as a child and grows to cover it.
    void addChip(Chip* chip);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF bounds_;
};
