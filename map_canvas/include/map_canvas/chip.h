#pragma once

#include <map_canvas/map_item.h>

#include <QPointF>
#include <QRectF>
#include <QVector>

// One normal point of the map (and the map's two corner points).
class Chip : public MapItem {
public:
    Chip();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

// The normal points of one square of the map, each drawn as a Chip would be
// drawn there. A map holds up to millions of points: one item each would
// cost hundreds of bytes a point and a paint call each, where a tile keeps
// 16 bytes a point and draws the points in view in one call. A tile stays at
// the origin, so a point's position is its scene position.
class ChipTile : public QGraphicsItem {
public:
    ChipTile();

    // A point at `pos`, in scene units; the tile grows to cover it.
    void addPoint(QPointF pos);
    const QVector<QPointF>& points() const { return points_; }
    // What a chip at `pos` paints.
    static QRectF chipBounds(QPointF pos);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF bounds_;
    QVector<QPointF> points_;
    QVector<QRectF> inView_; // reused by every paint
};
