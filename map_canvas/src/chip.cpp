/*
 * Draws the map's points as black squares, either one item per point or many points gathered into
 * a tile item. A tile grows its bounds with each added point and, at paint, draws only the squares
 * that the exposed rectangle touches, in one drawRects call.
 */
#include <map_canvas/chip.h>

#include <map_canvas/canvas_geometry.h>

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <utility>

namespace {
// The square is one unit wide, with the point 0.3 in from its top-left corner rather than at its
// centre.
const QRectF kCell(-0.3, -0.3, 1, 1);
// The cell with its outline.
const QRectF kCellBounds = canvas_geometry::strokeBounds(kCell, 1);
} // namespace

Chip::Chip() { setZValue(0); }

QRectF Chip::boundingRect() const { return kCellBounds; }

void Chip::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // A map holds hundreds of thousands of these: nothing is built per paint.
    static const QPen pen(QColor(0, 0, 0, 255), 1);
    static const QBrush brush(QColor(0, 0, 0, 255));
    painter->setPen(pen);
    painter->setBrush(brush);
    painter->drawRect(kCell);
}

ChipTile::ChipTile()
{
    setZValue(0);
    // No button is accepted, so presses pass by the tile.
    setAcceptedMouseButtons(Qt::NoButton);
    // paint draws only the points in the exposed rectangle.
    setFlag(ItemUsesExtendedStyleOption);
}

QRectF ChipTile::chipBounds(QPointF pos) { return kCellBounds.translated(pos); }

void ChipTile::addPoint(QPointF pos)
{
    // This must come before bounds_ grows, or the scene keeps indexing the tile under its old
    // rectangle.
    prepareGeometryChange();
    bounds_ |= chipBounds(pos);
    points_.append(pos);
}

QRectF ChipTile::boundingRect() const { return bounds_; }

void ChipTile::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    static const QPen pen(QColor(0, 0, 0, 255), 1);
    static const QBrush brush(QColor(0, 0, 0, 255));
    const QRectF exposed = option->exposedRect;
    // inView_ is a member, so its storage is reused from one paint to the next.
    inView_.clear();
    for (const QPointF& point : std::as_const(points_))
        if (exposed.intersects(chipBounds(point))) inView_.append(kCell.translated(point));
    if (inView_.isEmpty()) return;
    painter->setPen(pen);
    painter->setBrush(brush);
    painter->drawRects(inView_.constData(), inView_.size());
}
