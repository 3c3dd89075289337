#pragma once

#include <map_canvas/map_item.h>

// The vehicle marker.
class CurrentAGV : public MapItem {
public:
    CurrentAGV();

    // Drawn faint and grey while the pose it shows is old.
    void setOld(bool old);
    bool isOld() const { return old_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    int A_;
    QRectF bounds_;
    bool old_ = false;
};
