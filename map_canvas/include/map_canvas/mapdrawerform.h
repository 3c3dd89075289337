#pragma once

#include <jsonrpc_bridge/jsonrpc_server.h>

#include <vehicle_client/records/laser.h>
#include <vehicle_client/records/map.h>

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

class ChipTile;
class CoordinateAxis;
class CurrentAGV;
class QGraphicsItem;
class LaserDataItem;
class QGraphicsScene;
class SafePoint;
class View;

namespace Ui {
class MapDrawerForm;
}

// A map position in metres, as it stands: no scaling, no change of axes.
QPointF toQPointF(const MapPos& pos);

// The map canvas: draws a downloaded map into its scene and moves the vehicle
// marker, the safety ring and the laser scan over it. Positions arrive in
// metres and angles in radians, in the map's frame.
class MapDrawerForm : public QWidget {
    Q_OBJECT

public:
    MapDrawerForm(std::shared_ptr<JsonrpcServer> server, QWidget* parent = nullptr);
    ~MapDrawerForm() override;

    void drawMap(const AgvMapDataType& map);

    // Before the first drawMap there is no marker or ring, and these do nothing.
    void setAGVPos(QPointF pos, double angle);
    void setSafePointPos(QPointF pos, double minDist, bool flag);
    void drawLaserData(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle);
    void cleanLaserData();

    void drawAxis();
    void drawNormalPoint(QPointF p);
    void drawLocationMark(QPointF p, double dir, QString name);
    void drawStraightPath(QPointF p1, QPointF p2);
    void drawBezierPath(QPointF p1, QPointF p2, QPointF p3, QPointF p4);

private:
    void settleNewItems();
    void addToScene(QGraphicsItem* item);
    void cover(const QGraphicsItem* item);
    void coverRect(const QRectF& bounds);
    void repaintLaser();

    Ui::MapDrawerForm* ui;
    JsonrpcServerPtr server_;
    QGraphicsScene* scene_;
    CoordinateAxis* axis_ = nullptr;
    View* view_ = nullptr;
    // Kept from the first scan after drawMap on and refilled in place.
    LaserDataItem* laser_ = nullptr;
    bool laserRepaintPending_ = false;
    CurrentAGV* agv_ = nullptr;
    SafePoint* safePoint_ = nullptr;
    // The chips' tiles by square of the map; those made while a map is
    // being drawn join the scene at the end of its points.
    QHash<quint64, ChipTile*> tiles_;
    QVector<ChipTile*> newTiles_;
    QRectF sceneRect_;
    bool buildingMap_ = false;
};
