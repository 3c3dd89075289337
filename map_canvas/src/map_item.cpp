/*
 * Passes mouse press, move and release on to QGraphicsItem's own handling; press and release also
 * ask for a repaint of the item.
 */
#include <map_canvas/map_item.h>

void MapItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mousePressEvent(event);
    update();
}

void MapItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) { QGraphicsItem::mouseMoveEvent(event); }

void MapItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    update();
}
