#pragma once

#include <map_canvas/map_item.h>

#include <QFont>

// The axes at the map origin. The view hands its zoom factor as the divisor,
// so the axes keep one size on screen.
class CoordinateAxis : public MapItem {
public:
    CoordinateAxis();

    void setScaleAxis(double k);
    double scaleAxis() const { return k_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    double k_;
    QFont font_;
    QRectF unscaledBounds_; // all that paint draws before the 1/k scaling
};
