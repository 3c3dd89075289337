#pragma once

#include <QGraphicsItem>

class QGraphicsSceneMouseEvent;

// Base of the map's items: none is movable or selectable, so a press stays
// unaccepted and the view's hand drag pans the map; the item only repaints.
class MapItem : public QGraphicsItem {
public:
    MapItem() = default;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};
