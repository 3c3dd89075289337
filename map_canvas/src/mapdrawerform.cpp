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
#include <QDebug>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimer>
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
QPointF toScene(QPointF metres) { return metres * Settings::getScaleDistance(); }

} // namespace

QPointF toQPointF(const MapPos& pos) { return QPointF(pos.x, pos.y); }

// A map being drawn gradually, and how far it has come.
// A map being drawn gradually, and how far it has come.
struct MapDrawerForm::Drawing {
    AgvMapDataType map;
    std::function<void()> drawn;
    // The items are made off the scene, points first, then the stations, the
    // ring and the paths; then they join the scene in the order drawMap adds
    // them.
    enum class Stage { Points, Others, Adding } stage = Stage::Points;
    std::size_t next = 0;          // in the stage's list
    QVector<QGraphicsItem*> items; // made, in order; those from `next` on are in no scene while Adding
};

MapDrawerForm::MapDrawerForm(std::shared_ptr<JsonrpcServer> server, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::MapDrawerForm)
    , server_(std::move(server))
{
    ui->setupUi(this);
    scene_ = newScene();
}

MapDrawerForm::~MapDrawerForm()
{
    delete view_;
    settleNewItems();
    // The items an unfinished drawing made are in no scene; the scenes go with the form.
    if (drawing_) dropUnaddedItems();
    delete ui;
}

QGraphicsScene* MapDrawerForm::newScene()
{
    auto* scene = new QGraphicsScene(this);
    // A map has one item per point. The tree index keeps the 500 ms refresh
    // and zoomed-in panning cheap; Qt's own depth (about log2 of the item
    // count) makes a zoomed-out paint collect and sort the items of tens of
    // thousands of tiny cells, several times slower than a flat tree of 1024.
    scene->setBspTreeDepth(kIndexDepth);
    scene->installEventFilter(new WindowActivationFilter(scene));
    return scene;
}

void MapDrawerForm::drawMap(const AgvMapDataType& map)
{
    abandonDrawing();
    settleNewItems();
    scene_->clear();
    sceneItems_.clear();
    startMap();

    drawNormalPoint(toQPointF(map.header.minPos));
    drawNormalPoint(toQPointF(map.header.maxPos));
    for (const MapPos& pos : map.normalPosList) drawNormalPoint(toQPointF(pos));
    // The tiles join the scene whole, so that Qt adds each chip once.
    for (ChipTile* tile : std::as_const(newTiles_)) addToScene(tile);
    newTiles_.clear();

    for (const AdvancedPoint& point : map.advancedPointList) drawStation(point);
    drawSafePoint();
    for (const AdvancedCurve& curve : map.advancedCurveList) drawCurve(curve);

    buildingMap_ = false;
    addSceneMargin();
    scene_->setSceneRect(sceneRect_);
    showScene();
    tellLeftOut();
}

void MapDrawerForm::tellLeftOut()
{
    if (leftOut_ > 0)
        qWarning().noquote() << QStringLiteral("Map canvas: %1 positions of the map lie more than %2 m from its origin "
                                               "and are not drawn")
                                    .arg(leftOut_)
                                    .arg(canvas_geometry::kMaxCoordinate);
    if (stationsLeftOut_ > 0)
        qWarning().noquote() << QStringLiteral("Map canvas: the map has %1 stations; only the first %2 are drawn")
                                    .arg(stationsDrawn_ + stationsLeftOut_)
                                    .arg(canvas_geometry::kMaxStations);
    leftOut_ = 0;
    stationsLeftOut_ = 0;
}

void MapDrawerForm::drawMapGradually(AgvMapDataType map, std::function<void()> drawn)
{
    settleNewItems();
    if (drawing_) {
        // Never shown: it goes, and the map on show stays until the new one is whole.
        dropUnaddedItems();
        drawing_.reset();
        retire(scene_, std::move(sceneItems_));
    } else {
        shownScene_ = scene_;
        shownItems_ = std::move(sceneItems_);
        // Its marker, ring and scan would stand still while the new map is
        // built: the old map goes out of sight until the new one shows.
        ui->stackedWidget->setCurrentIndex(0);
    }
    sceneItems_.clear();
    scene_ = newScene();
    drawing_ = std::make_unique<Drawing>();
    startMap();
    const MapPos corners[] = {map.header.minPos, map.header.maxPos};
    for (const MapPos& corner : corners) drawNormalPoint(toQPointF(corner));
    drawing_->map = std::move(map);
    drawing_->drawn = std::move(drawn);
    keepSceneRect();
    scheduleSlice();
}

void MapDrawerForm::startMap()
{
    leftOut_ = 0;
    stationsDrawn_ = 0;
    stationsLeftOut_ = 0;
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
    agv_->setOld(liveDataOld_);
    addToScene(agv_);
}

void MapDrawerForm::drawStation(const AdvancedPoint& point)
{
    if (stationsDrawn_ >= canvas_geometry::kMaxStations) {
        ++stationsLeftOut_;
        return;
    }
    ++stationsDrawn_;
    drawLocationMark(toQPointF(point.pos), point.dir, QString::fromStdString(point.instanceName));
}

void MapDrawerForm::drawSafePoint()
{
    safePoint_ = new SafePoint(server_);
    safePoint_->setPos(0, 0);
    // Shown once something is found.
    safePoint_->setVisible(false);
    addToScene(safePoint_);
}

void MapDrawerForm::drawCurve(const AdvancedCurve& curve)
{
    if (curve.className == "StraightPath") {
        drawStraightPath(toQPointF(curve.startPos.pos), toQPointF(curve.endPos.pos));
    } else if (curve.className == "BezierPath") {
        drawBezierPath(toQPointF(curve.startPos.pos), toQPointF(curve.endPos.pos), toQPointF(curve.controlPos1),
                       toQPointF(curve.controlPos2));
    }
}

void MapDrawerForm::showScene()
{
    if (view_) {
        ui->stackedWidget->removeWidget(view_);
        delete view_;
    }
    view_ = new View(axis_);
    view_->view()->setScene(scene_);
    ui->stackedWidget->addWidget(view_);
    ui->stackedWidget->setCurrentWidget(view_);
}

// What a drawing made and has not added to its scene belongs to nobody else.
void MapDrawerForm::dropUnaddedItems()
{
    qDeleteAll(newTiles_);
    newTiles_.clear();
    const bool adding = drawing_->stage == Drawing::Stage::Adding;
    const QVector<QGraphicsItem*>& items = drawing_->items;
    for (int i = adding ? static_cast<int>(drawing_->next) : 0; i < items.size(); ++i) delete items[i];
    drawing_->items.clear();
}

void MapDrawerForm::abandonDrawing()
{
    if (!drawing_) return;
    dropUnaddedItems();
    drawing_.reset();
    buildingMap_ = false;
    retire(shownScene_, std::move(shownItems_));
    shownScene_ = nullptr;
    shownItems_.clear();
}

void MapDrawerForm::retire(QGraphicsScene* scene, QVector<QGraphicsItem*> items)
{
    retired_.append({scene, std::move(items)});
    scheduleSlice();
}

void MapDrawerForm::scheduleSlice()
{
    if (slicePending_) return;
    slicePending_ = true;
    QTimer::singleShot(0, this, [this] { runSlice(); });
}

void MapDrawerForm::runSlice()
{
    slicePending_ = false;
    const auto until = std::chrono::steady_clock::now() + kSliceTime;
    std::function<void()> drawn;
    if (drawing_ && !drawSlice(until))
        keepSceneRect();
    else if (drawing_) {
        drawn = std::move(drawing_->drawn);
        drawing_.reset();
        buildingMap_ = false;
        keepSceneRect();
        showScene();
        tellLeftOut();
        retire(shownScene_, std::move(shownItems_));
        shownScene_ = nullptr;
        shownItems_.clear();
    }
    retireSlice(until);
    if (drawing_ || !retired_.isEmpty()) scheduleSlice();
    // Last: it may start another drawing.
    if (drawn) drawn();
}

// True once the whole map is in scene_.
bool MapDrawerForm::drawSlice(std::chrono::steady_clock::time_point until)
{
    Drawing& d = *drawing_;
    const auto late = [until] { return std::chrono::steady_clock::now() >= until; };
    if (d.stage == Drawing::Stage::Points) {
        const std::vector<MapPos>& points = d.map.normalPosList;
        while (d.next < points.size()) {
            drawNormalPoint(toQPointF(points[d.next++]));
            if (d.next % 256 == 0 && late()) return false;
        }
        // The tiles join whole, so that Qt adds each chip once.
        for (ChipTile* tile : std::as_const(newTiles_)) addToScene(tile);
        newTiles_.clear();
        d.stage = Drawing::Stage::Others;
        d.next = 0;
    }
    if (d.stage == Drawing::Stage::Others) {
        // The stations, the ring, the paths.
        const std::size_t stations = d.map.advancedPointList.size();
        const std::size_t curves = d.map.advancedCurveList.size();
        while (d.next <= stations + curves) {
            const std::size_t i = d.next++;
            if (i < stations)
                drawStation(d.map.advancedPointList[i]);
            else if (i == stations)
                drawSafePoint();
            else
                drawCurve(d.map.advancedCurveList[i - stations - 1]);
            if (d.next % 16 == 0 && late()) return false;
        }
        // Every item has made the scene's rectangle as large as it gets: a
        // change of it while items join would make the scene's index start
        // over.
        d.stage = Drawing::Stage::Adding;
        d.next = 0;
        addSceneMargin();
        keepSceneRect();
    }
    // A long path lies in many cells of the index: the items are indexed as
    // they join, not only at the end of the slice.
    const auto total = static_cast<std::size_t>(d.items.size());
    while (d.next < total) {
        QGraphicsItem* item = d.items[static_cast<int>(d.next++)];
        scene_->addItem(item);
        sceneItems_.append(item);
        if (d.next % 16 == 0 || d.next == total) indexNewItems();
        if (late()) return false;
    }
    return true;
}

// Qt indexes the items added to a scene at its first paint or look-up, a
// large map's all at once; a look-up into a tiny rectangle indexes those
// added since the last one.
void MapDrawerForm::indexNewItems() { scene_->items(QRectF(sceneRect_.topLeft(), QSizeF(1e-3, 1e-3))); }

// Between the slices of a drawing the event loop runs, and a scene without a
// rectangle of its own would sort all its items to grow one.
void MapDrawerForm::keepSceneRect() { scene_->setSceneRect(sceneRect_); }

// Room around the map's items for the vehicle near its edge: the scene keeps
// this rectangle while the vehicle stays on the map, whatever its scan reaches.
void MapDrawerForm::addSceneMargin()
{
    const double margin = kSceneMargin * Settings::getScaleDistance();
    sceneRect_.adjust(-margin, -margin, margin, margin);
}

void MapDrawerForm::retireSlice(std::chrono::steady_clock::time_point until)
{
    while (!retired_.isEmpty()) {
        Retired& scene = retired_.first();
        while (!scene.items.isEmpty()) {
            // Out of the scene first: each chip deleted in it would join a
            // list of removed items that the scene's end works through at once.
            QGraphicsItem* item = scene.items.takeLast();
            scene.scene->removeItem(item);
            delete item;
            if (std::chrono::steady_clock::now() >= until) return;
        }
        delete scene.scene;
        retired_.removeFirst();
    }
}

bool MapDrawerForm::placeable(QPointF pos)
{
    const bool ok = canvas_geometry::drawable(pos);
    if (!ok && !poseRefused_)
        qWarning().noquote() << QStringLiteral("Map canvas: a position more than %1 m from the map's origin is not "
                                               "drawn")
                                    .arg(canvas_geometry::kMaxCoordinate);
    poseRefused_ = !ok;
    return ok;
}

void MapDrawerForm::setAGVPos(QPointF pos, double angle)
{
    // The marker stays where it was; so does the scan drawn at it.
    if (!agv_ || !placeable(pos) || !std::isfinite(angle)) return;
    agv_->setPos(toScene(pos));
    agv_->setRotation(canvas_geometry::toDegrees(angle));
    cover(agv_);
}

void MapDrawerForm::setSafePointPos(QPointF pos, double minDist, bool flag)
{
    if (!safePoint_) return;
    safePoint_->setMinDist(minDist, flag);
    // Nothing found: no ring, rather than one at the last point found; nor
    // at a point too far out to draw.
    const bool found = minDist < SafePoint::kInitialMinDist && placeable(pos);
    safePoint_->setVisible(found);
    if (!found) return;
    safePoint_->setPos(toScene(pos));
    cover(safePoint_);
}

void MapDrawerForm::setLiveDataOld(bool old)
{
    liveDataOld_ = old;
    if (agv_) agv_->setOld(old);
    if (laser_) laser_->setOld(old);
}

void MapDrawerForm::drawLaserData(const RobotStatusLaser& laser, double range, double minAngle, double maxAngle)
{
    cleanLaserData();
    // The scan is drawn in the vehicle's frame: without a marker there is
    // nowhere to put it.
    if (!agv_) return;
    QTransform pose = QTransform::fromTranslate(agv_->pos().x(), agv_->pos().y());
    pose.rotate(agv_->rotation());
    placeLaser(laser, pose, range, minAngle, maxAngle);
}

void MapDrawerForm::drawLaserData(const RobotStatusLaser& laser, QPointF pos, double angle, double range,
                                  double minAngle, double maxAngle)
{
    cleanLaserData();
    // Drawn over the map, which has a marker once drawn; a pose too far out
    // to draw leaves no scan rather than one at the wrong place.
    if (!agv_ || !placeable(pos) || !std::isfinite(angle)) return;
    const QPointF at = toScene(pos);
    QTransform pose = QTransform::fromTranslate(at.x(), at.y());
    pose.rotate(canvas_geometry::toDegrees(angle));
    placeLaser(laser, pose, range, minAngle, maxAngle);
}

void MapDrawerForm::placeLaser(const RobotStatusLaser& laser, const QTransform& pose, double range, double minAngle,
                               double maxAngle)
{
    if (!laser_) {
        // Made once per map, after the map's own items, over which it draws.
        laser_ = new LaserDataItem;
        laser_->setPos(0, 0);
        laser_->setArea(sceneRect_);
        laser_->setOld(liveDataOld_);
        scene_->addItem(laser_);
        sceneItems_.append(laser_);
    }
    bool cut = false;
    for (const LaserData& one : laser.lasers) cut = cut || one.beams.size() > canvas_geometry::kMaxBeams;
    if (cut && !beamsCut_)
        qWarning().noquote() << QStringLiteral("Map canvas: a laser scan of more than %1 beams per laser; only the "
                                               "first %1 are drawn")
                                    .arg(canvas_geometry::kMaxBeams);
    beamsCut_ = cut;
    laser_->setScan(laser, range * Settings::getScaleDistance(), minAngle, maxAngle, pose);
    // The scene stays the map's: a scan reaching past it would grow it, and
    // the view would jump as the fan turns. The item paints within its area.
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
    QMetaObject::invokeMethod(
        this, [this] { repaintLaser(); }, Qt::QueuedConnection);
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
    // Made for a gradual drawing: it joins the scene later.
    if (drawing_ && drawing_->stage != Drawing::Stage::Adding) {
        drawing_->items.append(item);
        cover(item);
        return;
    }
    scene_->addItem(item);
    sceneItems_.append(item);
    cover(item);
}

void MapDrawerForm::cover(const QGraphicsItem* item) { coverRect(item->sceneBoundingRect()); }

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
    if (!canvas_geometry::drawable(p)) {
        ++leftOut_;
        return;
    }
    const QPointF at = toScene(p);
    const auto column = static_cast<std::int32_t>(std::floor(at.x() / kTileSide));
    const auto row = static_cast<std::int32_t>(std::floor(at.y() / kTileSide));
    const quint64 square = (quint64(quint32(column)) << 32) | quint32(row);
    ChipTile*& tile = tiles_[square];
    if (!tile) {
        tile = new ChipTile;
        tile->setPos(0, 0);
        if (buildingMap_)
            newTiles_.append(tile);
        else
            addToScene(tile);
    }
    tile->addPoint(at);
    if (!buildingMap_) coverRect(ChipTile::chipBounds(at));
}

void MapDrawerForm::drawLocationMark(QPointF p, double dir, QString name)
{
    if (!canvas_geometry::drawable(p) || !std::isfinite(dir)) {
        ++leftOut_;
        return;
    }
    auto* mark = new LocationMark(name);
    mark->setPos(toScene(p));
    mark->setRotation(canvas_geometry::toDegrees(dir));
    addToScene(mark);
}

void MapDrawerForm::drawStraightPath(QPointF p1, QPointF p2)
{
    if (!canvas_geometry::drawable(p1) || !canvas_geometry::drawable(p2)) {
        ++leftOut_;
        return;
    }
    auto* path = new StraightPath(toScene(p1), toScene(p2));
    path->setPos(0, 0);
    addToScene(path);
}

void MapDrawerForm::drawBezierPath(QPointF p1, QPointF p2, QPointF p3, QPointF p4)
{
    if (!canvas_geometry::drawable(p1) || !canvas_geometry::drawable(p2) || !canvas_geometry::drawable(p3) ||
        !canvas_geometry::drawable(p4)) {
        ++leftOut_;
        return;
    }
    auto* path = new BezierPath(toScene(p1), toScene(p2), toScene(p3), toScene(p4));
    path->setPos(0, 0);
    addToScene(path);
}
