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

#include <chrono>
#include <functional>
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
    // drawMap spread over turns of the event loop, none much longer than
    // kSliceTime: a large map's items take far longer to build, and the old
    // map's to go, than the GUI thread may be held. The new map is built in
    // a scene of its own while the old one is out of sight (its marker would
    // stand still), shows whole, and `drawn` runs; the old one then goes a slice at a time. From the
    // call on, the marker, ring and scan are placed on the new map. A
    // drawMap or drawMapGradually meanwhile takes the unfinished one's place
    // and its `drawn` never runs.
    void drawMapGradually(AgvMapDataType map, std::function<void()> drawn = {});
    static constexpr std::chrono::milliseconds kSliceTime{5};
    // Metres of scene around the map's items on every side.
    static constexpr double kSceneMargin = 2.0;

    // Before the first drawMap there is no marker or ring, and these do nothing.
    void setAGVPos(QPointF pos, double angle);
    void setSafePointPos(QPointF pos, double minDist, bool flag);
    void drawLaserData(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle);
    // The same, placed with the vehicle's pose of the scan's own moment
    // (metres, radians) rather than the marker's.
    void drawLaserData(const RobotStatusLaser& laser, QPointF pos, double angle, double range, double minAngle,
                       double maxAngle);
    void cleanLaserData();
    // The marker and the scan drawn as old while the vehicle's data is.
    void setLiveDataOld(bool old);

    void drawAxis();
    void drawNormalPoint(QPointF p);
    void drawLocationMark(QPointF p, double dir, QString name);
    void drawStraightPath(QPointF p1, QPointF p2);
    void drawBezierPath(QPointF p1, QPointF p2, QPointF p3, QPointF p4);

private:
    struct Drawing;

    // The scene's items before any of the map's points.
    void startMap();
    void drawStation(const AdvancedPoint& point);
    void drawSafePoint();
    void drawCurve(const AdvancedCurve& curve);
    void dropUnaddedItems();
    // Puts a new page for scene_ in place of the one shown.
    void showScene();
    QGraphicsScene* newScene();
    // Drops a gradual drawing under way: what it built goes, gradually.
    void abandonDrawing();
    // Its items go a slice at a time, then the scene.
    void retire(QGraphicsScene* scene, QVector<QGraphicsItem*> items);
    void scheduleSlice();
    void runSlice();
    bool drawSlice(std::chrono::steady_clock::time_point until);
    void retireSlice(std::chrono::steady_clock::time_point until);
    void keepSceneRect();
    void addSceneMargin();
    void indexNewItems();

    void settleNewItems();
    void addToScene(QGraphicsItem* item);
    void cover(const QGraphicsItem* item);
    void coverRect(const QRectF& bounds);
    void repaintLaser();
    void placeLaser(const RobotStatusLaser& laser, const QTransform& pose, double range, double minAngle,
                    double maxAngle);

    Ui::MapDrawerForm* ui;
    JsonrpcServerPtr server_;
    // The scene drawn into; while a gradual drawing is under way it is not
    // on show yet, and shownScene_ is.
    QGraphicsScene* scene_;
    // scene_'s top-level items, for a gradual clearing.
    QVector<QGraphicsItem*> sceneItems_;
    QGraphicsScene* shownScene_ = nullptr;
    QVector<QGraphicsItem*> shownItems_;
    std::unique_ptr<Drawing> drawing_;
    struct Retired {
        QGraphicsScene* scene;
        QVector<QGraphicsItem*> items;
    };
    QVector<Retired> retired_;
    bool slicePending_ = false;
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
    bool liveDataOld_ = false;
    // Positions of the map being drawn that lie too far out to draw; told
    // in one line once the map is drawn.
    int leftOut_ = 0;
    int stationsDrawn_ = 0;
    int stationsLeftOut_ = 0;
    void tellLeftOut();
    // Whether the last scan had beams left out, or the last pose was too far
    // out to draw: told once, until it changes back.
    bool beamsCut_ = false;
    bool poseRefused_ = false;
    bool placeable(QPointF pos);
};
