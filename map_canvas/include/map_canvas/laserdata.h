#pragma once

#include <map_canvas/canvas_geometry.h>
#include <map_canvas/map_item.h>

#include <vehicle_client/records/laser.h>

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>
#include <QVector>

// One laser status reply drawn in the vehicle's frame: per laser the area its
// beams see and a dot at the end of every accepted beam.
//
// Made with a scan, the item shows it where it is placed. The map canvas
// instead keeps one item at the scene's origin and hands it each new scan
// with the vehicle's pose: moving or replacing an item makes Qt repaint all
// it covered and covers, most of the view, while the item tells the scene
// only what changed. Its bounding rectangle is then the area the canvas
// gives it, so that a new scan does not move it in the scene's index.
class LaserDataItem : public MapItem {
public:
    // range in scene units; angles in degrees.
    LaserDataItem(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle);
    // An item that shows nothing until setScan.
    LaserDataItem();

    // The scan to show, drawn through pose (the vehicle's pose in item
    // coordinates). Nothing is repainted until repaintChanges.
    void setScan(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle, const QTransform& pose);
    // Shows nothing, from the next repaintChanges on.
    void clearScan();
    bool isEmpty() const { return shapes_.isEmpty(); }
    QTransform pose() const { return pose_; }
    // What the scan paints, in item coordinates.
    QRectF scanBounds() const { return scanBounds_; }

    // Drawn grey while the scan is old.
    void setOld(bool old);
    bool isOld() const { return old_; }

    // The area the item may paint in, as its bounding rectangle; a change
    // repaints the old and the new area whole.
    void setArea(const QRectF& area);
    // Repaints what changed since the last call, for a view whose pixel is
    // `pixel` item units wide.
    void repaintChanges(double pixel);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    RobotStatusLaser laser_;
    double range_ = 0;
    double minAngle_ = 0;
    double maxAngle_ = 0;
    int s_;
    QTransform pose_;
    // The scan never changes once set, so its shapes are worked out once
    // rather than at every paint; in the vehicle's frame.
    QVector<canvas_geometry::LaserScanShape> shapes_;
    QRectF scanBounds_;
    QRectF bounds_;
    // The shapes as last repainted, in item coordinates.
    QVector<canvas_geometry::LaserScanShape> shown_;
    // Reused by every paint.
    QPolygonF merged_;
    bool old_ = false;
};
