#include <map_canvas/chip.h>

#include <map_canvas/canvas_geometry.h>

#include <QPainter>

namespace {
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
    // Its chips draw inside its rectangle: Qt then neither indexes them one
    // by one nor visits them when the tile is not exposed. The tile is not
    // content-less, or Qt would visit its chips on every paint.
    setFlag(ItemContainsChildrenInShape);
    setAcceptedMouseButtons(Qt::NoButton);
}

void ChipTile::addChip(Chip* chip)
{
    prepareGeometryChange();
    bounds_ |= chip->mapRectToParent(chip->boundingRect());
    chip->setParentItem(this);
}

QRectF ChipTile::boundingRect() const { return bounds_; }

void ChipTile::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}
