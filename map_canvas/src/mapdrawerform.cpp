#include <map_canvas/mapdrawerform.h>

#include "ui_mapdrawerform.h"

#include <map_canvas/bezierpath.h>
#include <map_canvas/canvas_geometry.h>
#include <map_canvas/chip.h>
#include <map_canvas/coordinateaxis.h>
#include <map_canvas/currentagv.h>
#include <map_canvas/laserdata.h>
#include <map_canvas/locationmark.h>
#include <map_canvas/safepoint.h>
#include <map_canvas/straightpath.h>
#include <map_canvas/view.h>
#include <view_prefs/user_settings.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr int kIndexDepth = 10;

// Side of the square of the map whose chips share one tile, in scene units:
// about 5 m at the default scale, a few hundred chips of a dense map.
constexpr double kTileSide = 1024;

// On every activation and deactivation of its window Qt's scene sorts all
// its items to tell each one, which the map's plain items ignore: seconds
// for a large map whenever a message box opens. The filter keeps them away.
class WindowActivationFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate;
    }
};

// Scene units per metre, read anew at every placement.
QPointF toScene(QPointF metres)
{
    return metres * Settings::getScaleDistance();
}

} // namespace

QPointF toQPointF(const MapPos& pos)
{
    return QPointF(pos.x, pos.y);
}

MapDrawerForm::MapDrawerForm(std::shared_ptr<JsonrpcServer> server, QWidget* parent)
    : QWidget(parent), ui(new Ui::MapDrawerForm), server_(std::move(server))
{
    ui->setupUi(this);
    scene_ = new QGraphicsScene(this);
    // A map has one item per point. The tree index keeps the 500 ms refresh
    // and zoomed-in panning cheap; Qt's own depth (about log2 of the item
    // count) makes a zoomed-out paint collect and sort the items of tens of
    // thousands of tiny cells, several times slower than a flat tree of 1024.
    scene_->setBspTreeDepth(kIndexDepth);
    scene_->installEventFilter(new WindowActivationFilter(scene_));
}

MapDrawerForm::~MapDrawerForm()
{
    delete view_;
    settleNewItems();
    delete ui;
}

void MapDrawerForm::drawMap(const AgvMapDataType& map)
{
    settleNewItems();
    scene_->clear();
    sceneRect_ = QRectF();
    buildingMap_ = true;
    axis_ = nullptr;
    tiles_.clear();
    laser_ = nullptr;
    agv_ = nullptr;
    safePoint_ = nullptr;

    drawAxis();

    agv_ = new CurrentAGV;
    agv_->setPos(0, 0);
    addToScene(agv_);

    drawNormalPoint(toQPointF(map.header.minPos));
    drawNormalPoint(toQPointF(map.header.maxPos));
    for (const MapPos& pos : map.normalPosList) drawNormalPoint(toQPointF(pos));
    // The tiles join the scene whole, so that Qt adds each chip once.
    for (ChipTile* tile : std::as_const(newTiles_)) addToScene(tile);
    newTiles_.clear();

    for (const AdvancedPoint& point : map.advancedPointList)
        drawLocationMark(toQPointF(point.pos), point.dir, QString::fromStdString(point.instanceName));

    safePoint_ = new SafePoint(server_);
    safePoint_->setPos(0, 0);
    addToScene(safePoint_);

    for (const AdvancedCurve& curve : map.advancedCurveList) {
        if (curve.className == "StraightPath") {
            drawStraightPath(toQPointF(curve.startPos.pos), toQPointF(curve.endPos.pos));
        } else if (curve.className == "BezierPath") {
            drawBezierPath(toQPointF(curve.startPos.pos), toQPointF(curve.endPos.pos),
                           toQPointF(curve.controlPos1), toQPointF(curve.controlPos2));
        }
    }

    buildingMap_ = false;
    scene_->setSceneRect(sceneRect_);

    if (view_) {
        ui->stackedWidget->removeWidget(view_);
        delete view_;
    }
    view_ = new View(axis_);
    view_->view()->setScene(scene_);
    ui->stackedWidget->addWidget(view_);
    ui->stackedWidget->setCurrentWidget(view_);
}

void MapDrawerForm::setAGVPos(QPointF pos, double angle)
{
    if (!agv_) return;
    agv_->setPos(toScene(pos));
    agv_->setRotation(canvas_geometry::toDegrees(angle));
    cover(agv_);
}

void MapDrawerForm::setSafePointPos(QPointF pos, double minDist, bool flag)
{
    if (!safePoint_) return;
    safePoint_->setPos(toScene(pos));
    safePoint_->setMinDist(minDist, flag);
    cover(safePoint_);
}

void MapDrawerForm::drawLaserData(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle)
{
    cleanLaserData();
    // The scan is drawn in the vehicle's frame: without a marker there is
    // nowhere to put it.
    if (!agv_) return;
    if (!laser_) {
        // Made once per map, after the map's own items, over which it draws.
        laser_ = new LaserDataItem;
        laser_->setPos(0, 0);
        laser_->setArea(sceneRect_);
        scene_->addItem(laser_);
    }
    QTransform pose = QTransform::fromTranslate(agv_->pos().x(), agv_->pos().y());
    pose.rotate(agv_->rotation());
    laser_->setScan(laser, range * Settings::getScaleDistance(), minAngle, maxAngle, pose);
    coverRect(laser_->mapRectToScene(laser_->scanBounds()));
    laser_->setArea(sceneRect_);
    repaintLaser();
}

void MapDrawerForm::cleanLaserData()
{
    if (!laser_ || laser_->isEmpty()) return;
    laser_->clearScan();
    // The panel draws the next scan right after; only a clean that no scan
    // follows repaints, once control returns to the event loop.
    if (laserRepaintPending_) return;
    laserRepaintPending_ = true;
    QMetaObject::invokeMethod(this, [this] { repaintLaser(); }, Qt::QueuedConnection);
}

void MapDrawerForm::repaintLaser()
{
    laserRepaintPending_ = false;
    if (!laser_) return;
    // Scene units per pixel of the view, which may be zoomed and turned.
    double pixel = 1;
    if (view_) pixel = 1 / std::sqrt(std::abs(view_->view()->transform().determinant()));
    laser_->repaintChanges(pixel);
}

void MapDrawerForm::settleNewItems()
{
    // Qt looks up each removed item in its list of items added since the
    // event loop last ran, which makes clearing a map drawn moments ago
    // quadratic in its points; its own queued call empties that list first.
    QCoreApplication::sendPostedEvents(scene_, QEvent::MetaCall);
}

void MapDrawerForm::addToScene(QGraphicsItem* item)
{
    scene_->addItem(item);
    cover(item);
}

void MapDrawerForm::cover(const QGraphicsItem* item)
{
    coverRect(item->sceneBoundingRect());
}

void MapDrawerForm::coverRect(const QRectF& bounds)
{
    // Qt's own growing scene rectangle sorts every item of the scene whenever
    // it is asked for after a change (seconds for a large map); the form grows
    // an explicit one instead, over all that was drawn or moved since drawMap.
    if (sceneRect_.contains(bounds)) return;
    sceneRect_ |= bounds;
    if (!buildingMap_) scene_->setSceneRect(sceneRect_);
}

void MapDrawerForm::drawAxis()
{
    axis_ = new CoordinateAxis;
    axis_->setPos(0, 0);
    addToScene(axis_);
}

void MapDrawerForm::drawNormalPoint(QPointF p)
{
    auto* chip = new Chip;
    chip->setPos(toScene(p));
    const auto column = static_cast<std::int32_t>(std::floor(chip->x() / kTileSide));
    const auto row = static_cast<std::int32_t>(std::floor(chip->y() / kTileSide));
    const quint64 square = (quint64(quint32(column)) << 32) | quint32(row);
    ChipTile*& tile = tiles_[square];
    if (!tile) {
        tile = new ChipTile;
        tile->setPos(0, 0);
        if (buildingMap_) newTiles_.append(tile);
        else addToScene(tile);
    }
    tile->addChip(chip);
    if (!buildingMap_) cover(chip);
}

void MapDrawerForm::drawLocationMark(QPointF p, double dir, QString name)
{
    auto* mark = new LocationMark(name);
    mark->setPos(toScene(p));
    mark->setRotation(canvas_geometry::toDegrees(dir));
    addToScene(mark);
}

void MapDrawerForm::drawStraightPath(QPointF p1, QPointF p2)
{
    auto* path = new StraightPath(toScene(p1), toScene(p2));
    path->setPos(0, 0);
    addToScene(path);
}

void MapDrawerForm::drawBezierPath(QPointF p1, QPointF p2, QPointF p3, QPointF p4)
{
    auto* path = new BezierPath(toScene(p1), toScene(p2), toScene(p3), toScene(p4));
    path->setPos(0, 0);
    addToScene(path);
}
