#pragma once

#include <map_canvas/canvas_geometry.h>
#include <map_canvas/map_item.h>

#include <vehicle_client/records/laser.h>

#include <QVector>

// One laser status reply drawn in the vehicle's frame: per laser the area its
// beams see and a dot at the end of every accepted beam. The canvas places it
// at the vehicle marker's pose and replaces it at every refresh.
class LaserDataItem : public MapItem {
public:
    // range in scene units; angles in degrees.
    LaserDataItem(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    RobotStatusLaser laser_;
    double range_;
    double minAngle_;
    double maxAngle_;
    int s_;
    // The scan never changes after construction, so its shapes are worked out
    // once rather than at every paint.
    QVector<canvas_geometry::LaserScanShape> shapes_;
    QRectF bounds_;
};
