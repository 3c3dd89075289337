#include "canvas_fixture.h"

#include <debug_capture.h>
#include <gui_wait.h>

#include <map_canvas/bezierpath.h>
#include <map_canvas/canvas_geometry.h>
#include <map_canvas/chip.h>
#include <map_canvas/coordinateaxis.h>
#include <map_canvas/currentagv.h>
#include <map_canvas/laserdata.h>
#include <map_canvas/locationmark.h>
#include <map_canvas/safepoint.h>
#include <map_canvas/straightpath.h>
#include <view_prefs/user_settings.h>

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace canvas_test;
using canvas_geometry::kPi;

namespace {

AgvMapDataType smallMap()
{
    AgvMapDataType map;
    map.header.minPos = pos(-1, -2);
    map.header.maxPos = pos(4, 3);
    map.normalPosList = {pos(0.5, 0.25), pos(1, -1)};
    map.rssiPosList = {pos(9, 9)};
    map.advancedPointList = {station("LM1", 1, 2, kPi / 2), station("站点", -0.5, 0, -kPi / 4)};
    map.advancedCurveList = {
        curve("StraightPath", pos(0, 0), pos(1, 2)),
        curve("BezierPath", pos(1, 2), pos(3, 0), pos(2, 3), pos(3, 1)),
        curve("ArcPath", pos(0, 0), pos(3, 3)),
        curve("straightpath", pos(0, 0), pos(3, 3)),
    };
    return map;
}

RobotStatusLaser oneBeamScan()
{
    RobotStatusLaser scan;
    scan.lasers = {laserAt(0, 0, 0, {beam(0, 1)})};
    return scan;
}

class MapCanvasTest : public CanvasTest {
protected:
    void TearDown() override { Settings::setScaleDistance(200); }

    QGraphicsScene* scene() { return pageOf(*form)->view()->scene(); }

    std::vector<QPointF> positionsOf(const std::vector<QGraphicsItem*>& items)
    {
        std::vector<QPointF> positions;
        for (QGraphicsItem* item : items) positions.push_back(item->pos());
        std::sort(positions.begin(), positions.end(),
                  [](QPointF a, QPointF b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
        return positions;
    }

    std::vector<QPointF> chipPositionsSorted()
    {
        std::vector<QPointF> positions = chipPositions(scene());
        std::sort(positions.begin(), positions.end(),
                  [](QPointF a, QPointF b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
        return positions;
    }

    template <class Item>
    std::vector<QGraphicsItem*> all()
    {
        std::vector<QGraphicsItem*> items;
        for (Item* item : itemsOf<Item>(scene())) items.push_back(item);
        return items;
    }
};

} // namespace

TEST_F(MapCanvasTest, DrawsTheMapInSceneUnits)
{
    form->drawMap(smallMap());

    // Corners first, then the normal points, each metres times 200.
    EXPECT_EQ(chipPositionsSorted(),
              (std::vector<QPointF>{QPointF(-200, -400), QPointF(100, 50), QPointF(200, -200), QPointF(800, 600)}));

    const std::vector<LocationMark*> marks = itemsOf<LocationMark>(scene());
    ASSERT_EQ(marks.size(), 2u);
    const bool firstIsLM1 = marks[0]->pos() == QPointF(200, 400);
    LocationMark* lm1 = firstIsLM1 ? marks[0] : marks[1];
    LocationMark* other = firstIsLM1 ? marks[1] : marks[0];
    EXPECT_EQ(lm1->pos(), QPointF(200, 400));
    EXPECT_DOUBLE_EQ(lm1->rotation(), 90);
    EXPECT_EQ(other->pos(), QPointF(-100, 0));
    EXPECT_DOUBLE_EQ(other->rotation(), -45);

    // Only the two drawn classes, matched exactly.
    const std::vector<StraightPath*> straights = itemsOf<StraightPath>(scene());
    ASSERT_EQ(straights.size(), 1u);
    EXPECT_EQ(straights[0]->pos(), QPointF(0, 0));
    EXPECT_EQ(straights[0]->boundingRect(), canvas_geometry::straightPathBounds(QPointF(0, 0), QPointF(200, 400), 6));
    const std::vector<BezierPath*> beziers = itemsOf<BezierPath>(scene());
    ASSERT_EQ(beziers.size(), 1u);
    EXPECT_EQ(beziers[0]->boundingRect(), canvas_geometry::bezierPathBounds(QPointF(200, 400), QPointF(600, 0),
                                                                            QPointF(400, 600), QPointF(600, 200), 6));

    // One marker, ring and axes, at the origin until placed.
    ASSERT_NE(onlyItemOf<CurrentAGV>(scene()), nullptr);
    ASSERT_NE(onlyItemOf<SafePoint>(scene()), nullptr);
    ASSERT_NE(onlyItemOf<CoordinateAxis>(scene()), nullptr);
    EXPECT_EQ(onlyItemOf<CurrentAGV>(scene())->pos(), QPointF(0, 0));
    EXPECT_EQ(onlyItemOf<SafePoint>(scene())->pos(), QPointF(0, 0));
    EXPECT_EQ(onlyItemOf<SafePoint>(scene())->minDist(), SafePoint::kInitialMinDist);
    // Besides the chips' tiles, nothing else.
    EXPECT_EQ(scene()->items().size() - itemsOf<ChipTile>(scene()).size(), 2 + 1 + 1 + 3);
}

TEST_F(MapCanvasTest, CallsBeforeTheFirstMapDoNothing)
{
    form->setAGVPos(QPointF(1, 1), 1);
    form->setSafePointPos(QPointF(1, 1), 0.5, false);
    form->drawLaserData(oneBeamScan(), 20, -135, 135);
    form->cleanLaserData();
    EXPECT_EQ(pageOf(*form), nullptr);
    EXPECT_EQ(stackOf(*form)->currentWidget()->objectName(), QStringLiteral("page_5"));
}

TEST_F(MapCanvasTest, MarkerRingAndLaserFollowThePose)
{
    form->drawMap(smallMap());
    form->setAGVPos(QPointF(1, -0.5), kPi / 2);
    form->setSafePointPos(QPointF(2, 1), 0.75, true);

    CurrentAGV* marker = onlyItemOf<CurrentAGV>(scene());
    EXPECT_EQ(marker->pos(), QPointF(200, -100));
    EXPECT_DOUBLE_EQ(marker->rotation(), 90);
    SafePoint* ring = onlyItemOf<SafePoint>(scene());
    EXPECT_EQ(ring->pos(), QPointF(400, 200));
    EXPECT_EQ(ring->minDist(), 0.75);

    form->drawLaserData(oneBeamScan(), 20, -135, 135);
    LaserDataItem* laser = onlyItemOf<LaserDataItem>(scene());
    ASSERT_NE(laser, nullptr);
    // The item stays at the origin and draws the scan at the marker's pose.
    EXPECT_EQ(laser->pos(), QPointF(0, 0));
    EXPECT_EQ(laser->pose().map(QPointF(0, 0)), QPointF(200, -100));
    EXPECT_EQ(laser->pose().map(QPointF(1, 0)), QPointF(200, -99));
    // The beam straight ahead of a vehicle facing map y ends one metre up.
    EXPECT_TRUE(laser->mapRectToScene(laser->scanBounds()).contains(QPointF(200, 100)));
    EXPECT_TRUE(laser->sceneBoundingRect().contains(laser->mapRectToScene(laser->scanBounds())));
}

// One item is kept from the first scan on: a clean empties it, a new scan
// refills it.
TEST_F(MapCanvasTest, KeepsAtMostOneLaserItem)
{
    form->cleanLaserData(); // nothing to clean
    form->drawMap(smallMap());
    form->cleanLaserData();
    EXPECT_TRUE(itemsOf<LaserDataItem>(scene()).empty());
    form->drawLaserData(oneBeamScan(), 20, -135, 135);
    LaserDataItem* laser = onlyItemOf<LaserDataItem>(scene());
    ASSERT_NE(laser, nullptr);
    form->drawLaserData(oneBeamScan(), 20, -135, 135);
    EXPECT_EQ(onlyItemOf<LaserDataItem>(scene()), laser);
    EXPECT_FALSE(laser->isEmpty());
    form->cleanLaserData();
    EXPECT_TRUE(laser->isEmpty());
    EXPECT_TRUE(laser->scanBounds().isEmpty());
    form->drawLaserData(oneBeamScan(), 20, -135, 135);
    EXPECT_EQ(onlyItemOf<LaserDataItem>(scene()), laser);
    EXPECT_FALSE(laser->isEmpty());

    // A new map removes the scan; a later clean finds nothing to remove.
    form->drawMap(smallMap());
    EXPECT_TRUE(itemsOf<LaserDataItem>(scene()).empty());
    form->cleanLaserData();
    QApplication::processEvents(); // the clean's repaint finds no item
    form->drawLaserData(RobotStatusLaser{}, 20, -135, 135);
    form->cleanLaserData();
    ASSERT_NE(onlyItemOf<LaserDataItem>(scene()), nullptr);
    EXPECT_TRUE(onlyItemOf<LaserDataItem>(scene())->isEmpty());
}

TEST_F(MapCanvasTest, SecondMapReplacesTheFirstOnAFreshPage)
{
    form->drawMap(smallMap());
    View* first = pageOf(*form);
    zoomSliderOf(first)->setValue(80);
    rotateSliderOf(first)->setValue(45);

    AgvMapDataType second;
    second.normalPosList = {pos(5, 5)};
    form->drawMap(second);

    EXPECT_EQ(stackOf(*form)->count(), 3);
    View* page = pageOf(*form);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(zoomSliderOf(page)->value(), 30);
    EXPECT_EQ(rotateSliderOf(page)->value(), 0);
    EXPECT_EQ(chipPositionsSorted(), (std::vector<QPointF>{QPointF(0, 0), QPointF(0, 0), QPointF(1000, 1000)}));
    EXPECT_TRUE(itemsOf<LocationMark>(scene()).empty());
    EXPECT_TRUE(itemsOf<StraightPath>(scene()).empty());
    EXPECT_EQ(onlyItemOf<CoordinateAxis>(scene())->scaleAxis(), canvas_geometry::zoomFactor(30));
}

TEST_F(MapCanvasTest, ScaleDistanceIsReadAtEveryPlacement)
{
    form->drawMap(smallMap());
    Settings::setScaleDistance(100);
    form->setAGVPos(QPointF(1, 2), 0);
    EXPECT_EQ(onlyItemOf<CurrentAGV>(scene())->pos(), QPointF(100, 200));
    // Map items placed before keep their places.
    EXPECT_EQ(chipPositionsSorted().back(), QPointF(800, 600));
}

// The scene is the map's with a margin: the view keeps its place while the
// laser fan turns, whatever the scan reaches. Only a vehicle off the map
// grows it, so that the view can still be scrolled to it.
TEST_F(MapCanvasTest, SceneRectangleIsTheMapsWithAMargin)
{
    form->drawMap(smallMap());
    form->setAGVPos(QPointF(3.5, 2.5), 0);
    const QRectF mapRect = scene()->sceneRect();
    EXPECT_TRUE(mapRect.contains(scene()->itemsBoundingRect()));
    const double margin = MapDrawerForm::kSceneMargin * 200;
    // The map's corner (-1, -2) is its leftmost item.
    EXPECT_LE(mapRect.left(), -1 * 200 - margin);
    EXPECT_GE(mapRect.left(), -1 * 200 - margin - 100);

    QGraphicsView* view = pageOf(*form)->view();
    view->scale(8, 8); // zoomed in: the scroll bars have a range
    QApplication::processEvents();
    const int horizontal = view->horizontalScrollBar()->value();
    const int vertical = view->verticalScrollBar()->value();
    // A 20 m beam, turning all the way round the vehicle near the map's corner.
    for (int step = 0; step < 36; ++step) {
        RobotStatusLaser scan;
        scan.lasers = {laserAt(0, 0, 0, {beam(step * 10.0 * kPi / 180, 19.5)})};
        form->drawLaserData(scan, QPointF(3.5, 2.5), step * 10.0 * kPi / 180, 20, -135, 135);
        QApplication::processEvents();
        EXPECT_EQ(scene()->sceneRect(), mapRect) << step;
    }
    EXPECT_EQ(view->horizontalScrollBar()->value(), horizontal);
    EXPECT_EQ(view->verticalScrollBar()->value(), vertical);
    LaserDataItem* laser = onlyItemOf<LaserDataItem>(scene());
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(laser->sceneBoundingRect(), mapRect) << "the scan paints within the scene";

    // The vehicle drives off the map: the view can still be scrolled to it.
    form->setAGVPos(QPointF(30, -20), 0);
    form->setSafePointPos(QPointF(-25, 12), 1, false);
    EXPECT_TRUE(scene()->sceneRect().contains(QPointF(30 * 200, -20 * 200)));
    EXPECT_TRUE(scene()->sceneRect().contains(QPointF(-25 * 200, 12 * 200)));

    // A new map starts afresh.
    AgvMapDataType tiny;
    form->drawMap(tiny);
    EXPECT_FALSE(scene()->sceneRect().contains(QPointF(30 * 200, -20 * 200)));
}

// The ring stands at what was found and is not drawn while nothing is (the
// panel reports 1000 then).
TEST_F(MapCanvasTest, RingShownOnlyWhileSomethingIsFound)
{
    form->drawMap(smallMap());
    SafePoint* ring = onlyItemOf<SafePoint>(scene());
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(ring->isVisible()) << "nothing found yet";
    form->setSafePointPos(QPointF(2, 1), 1.25, false);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->pos(), QPointF(400, 200));
    form->setSafePointPos(QPointF(2, 1), 1000, false);
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(ring->minDist(), 1000);
    form->setSafePointPos(QPointF(-1, 0), 0.4, false);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->pos(), QPointF(-200, 0));
}

// A scan placed with a pose of its own stands there, wherever the marker is.
TEST_F(MapCanvasTest, AScanIsPlacedWithItsOwnPose)
{
    form->drawMap(smallMap());
    form->setAGVPos(QPointF(3, 3), 0);
    form->drawLaserData(oneBeamScan(), QPointF(1, -0.5), kPi / 2, 20, -135, 135);
    LaserDataItem* laser = onlyItemOf<LaserDataItem>(scene());
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(laser->pose().map(QPointF(0, 0)), QPointF(200, -100));
    EXPECT_TRUE(laser->mapRectToScene(laser->scanBounds()).contains(QPointF(200, 100)));
    EXPECT_EQ(onlyItemOf<CurrentAGV>(scene())->pos(), QPointF(600, 600));
}

// While the vehicle's data is old its marker and scan are drawn so, read
// from the rendered view: the marker's body turns grey and faint.
TEST_F(MapCanvasTest, MarkerAndScanDrawnAsOld)
{
    form->drawMap(smallMap());
    form->setAGVPos(QPointF(0, 0), 0);
    form->drawLaserData(oneBeamScan(), QPointF(0, 0), 0, 20, -135, 135);
    QGraphicsView* view = pageOf(*form)->view();
    view->setTransform(QTransform::fromScale(1, -1));
    view->centerOn(0, 0);
    const auto bodyColour = [&] {
        QApplication::processEvents();
        const QImage image = view->viewport()->grab().toImage();
        // Inside the marker's body, off its heading triangle, its centre dot
        // and the axes' labels.
        const QPoint at = view->mapFromScene(QPointF(15 * Settings::getScaleAgv(), -15 * Settings::getScaleAgv()));
        return image.pixelColor(at);
    };
    const QColor live = bodyColour();
    EXPECT_GT(live.green(), live.red() + 20) << "green while live";

    form->setLiveDataOld(true);
    EXPECT_TRUE(onlyItemOf<CurrentAGV>(scene())->isOld());
    EXPECT_TRUE(onlyItemOf<LaserDataItem>(scene())->isOld());
    const QColor old = bodyColour();
    EXPECT_LE(std::abs(old.green() - old.red()), 10) << "grey while old";

    // A new map's marker and scan are made old while the data is.
    form->drawMap(smallMap());
    form->drawLaserData(oneBeamScan(), QPointF(0, 0), 0, 20, -135, 135);
    EXPECT_TRUE(onlyItemOf<CurrentAGV>(scene())->isOld());
    EXPECT_TRUE(onlyItemOf<LaserDataItem>(scene())->isOld());
    form->setLiveDataOld(false);
    EXPECT_FALSE(onlyItemOf<CurrentAGV>(scene())->isOld());
    EXPECT_FALSE(onlyItemOf<LaserDataItem>(scene())->isOld());
}

// --- the view page ---

namespace {

void ctrlWheel(QGraphicsView* view, int angle, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    const QPointF at = view->viewport()->rect().center();
    QWheelEvent event(at, view->viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

} // namespace

TEST_F(MapCanvasTest, ViewStartsAtZoomThirtyWithMapYUpwards)
{
    form->drawMap(smallMap());
    View* page = pageOf(*form);
    const QTransform t = page->view()->transform();
    EXPECT_NEAR(t.m11(), 0.1575, 5e-5);
    EXPECT_NEAR(t.m22(), -0.1575, 5e-5);
    EXPECT_TRUE(resetButtonOf(page)->isEnabled());
    EXPECT_EQ(resetButtonOf(page)->text(), QStringLiteral("reset"));
    EXPECT_EQ(page->view()->renderHints() & QPainter::Antialiasing, QPainter::Antialiasing);
    EXPECT_EQ(page->view()->dragMode(), QGraphicsView::ScrollHandDrag);
}

TEST_F(MapCanvasTest, CtrlWheelZoomsWithinTheSliderLimits)
{
    form->drawMap(smallMap());
    View* page = pageOf(*form);
    QSlider* zoom = zoomSliderOf(page);
    zoom->setValue(98);
    ctrlWheel(page->view(), 120);
    EXPECT_EQ(zoom->value(), 100);
    EXPECT_NEAR(page->view()->transform().m11(), 4, 1e-12);
    ctrlWheel(page->view(), 120);
    EXPECT_EQ(zoom->value(), 100);

    ctrlWheel(page->view(), -120);
    EXPECT_EQ(zoom->value(), 94);
    zoom->setValue(3);
    ctrlWheel(page->view(), -120);
    EXPECT_EQ(zoom->value(), 0);
    EXPECT_NEAR(page->view()->transform().m11(), 0.0394, 5e-5);

    // Without Ctrl the wheel scrolls and leaves the zoom alone.
    zoom->setValue(100);
    QScrollBar* bar = page->view()->verticalScrollBar();
    bar->setValue((bar->minimum() + bar->maximum()) / 2);
    const int before = bar->value();
    ctrlWheel(page->view(), -120, Qt::NoModifier);
    EXPECT_EQ(zoom->value(), 100);
    EXPECT_NE(bar->value(), before);
}

TEST_F(MapCanvasTest, RotationTurnsTheMapAndResetGoesToFifty)
{
    form->drawMap(smallMap());
    View* page = pageOf(*form);
    rotateSliderOf(page)->setValue(90);
    // Map x now points along the screen's vertical.
    const QPointF east = page->view()->transform().map(QPointF(100, 0));
    EXPECT_NEAR(east.x(), 0, 1e-9);
    EXPECT_NEAR(std::abs(east.y()), 100 * 0.1575, 1e-2);

    resetButtonOf(page)->click();
    EXPECT_EQ(zoomSliderOf(page)->value(), 50);
    EXPECT_EQ(rotateSliderOf(page)->value(), 0);
    EXPECT_FALSE(resetButtonOf(page)->isEnabled());
    EXPECT_NEAR(page->view()->transform().m11(), 0.3969, 5e-5);

    // Any zoom, turn or scroll enables it again.
    page->zoomIn();
    EXPECT_EQ(zoomSliderOf(page)->value(), 51);
    EXPECT_TRUE(resetButtonOf(page)->isEnabled());
}

TEST_F(MapCanvasTest, AxesKeepTheirSizeOnScreen)
{
    form->drawMap(smallMap());
    View* page = pageOf(*form);
    CoordinateAxis* axis = onlyItemOf<CoordinateAxis>(scene());
    zoomSliderOf(page)->setValue(70);
    const QSizeF atOne = page->view()->transform().mapRect(axis->boundingRect()).size();
    for (int value : {0, 30, 55, 100}) {
        SCOPED_TRACE(value);
        zoomSliderOf(page)->setValue(value);
        EXPECT_DOUBLE_EQ(axis->scaleAxis(), canvas_geometry::zoomFactor(value));
        const QSizeF onScreen = page->view()->transform().mapRect(axis->boundingRect()).size();
        EXPECT_NEAR(onScreen.width(), atOne.width(), 1e-9);
        EXPECT_NEAR(onScreen.height(), atOne.height(), 1e-9);
    }
    // At 30 the axes span 6.35 times their drawn size in scene units.
    zoomSliderOf(page)->setValue(30);
    EXPECT_NEAR(axis->boundingRect().width() / atOne.width(), 1 / 0.1575, 1e-3);
}

namespace {

// The small map's stations and paths over walls of `points` normal points:
// enough that drawing them gradually takes many slices.
AgvMapDataType wallsMap(int points)
{
    AgvMapDataType map = smallMap();
    for (int i = 0; i < points; ++i) map.normalPosList.push_back(pos((i % 400) * 0.05, (i / 400) * 0.7));
    return map;
}

// What a scene shows: its items by kind and place, and its rectangle.
struct Picture {
    std::vector<QPointF> chips, marks, straights, beziers;
    std::size_t markers = 0, rings = 0, axes = 0;
    QRectF rect;

    bool operator==(const Picture& o) const
    {
        return chips == o.chips && marks == o.marks && straights == o.straights && beziers == o.beziers &&
               markers == o.markers && rings == o.rings && axes == o.axes && rect == o.rect;
    }
};

std::vector<QPointF> sorted(std::vector<QPointF> positions)
{
    std::sort(positions.begin(), positions.end(),
              [](QPointF a, QPointF b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
    return positions;
}

template <class Item>
std::vector<QPointF> placesOf(const QGraphicsScene* scene)
{
    std::vector<QPointF> places;
    for (Item* item : itemsOf<Item>(scene)) places.push_back(item->sceneBoundingRect().center());
    return sorted(places);
}

Picture pictureOf(const QGraphicsScene* scene)
{
    Picture p;
    p.chips = sorted(chipPositions(scene));
    p.marks = placesOf<LocationMark>(scene);
    p.straights = placesOf<StraightPath>(scene);
    p.beziers = placesOf<BezierPath>(scene);
    p.markers = itemsOf<CurrentAGV>(scene).size();
    p.rings = itemsOf<SafePoint>(scene).size();
    p.axes = itemsOf<CoordinateAxis>(scene).size();
    p.rect = scene->sceneRect();
    return p;
}

} // namespace

// Drawn a slice at a time, the map ends up as drawMap draws it. Until it is
// whole the old map is out of sight, its marker standing still; the marker
// placed meanwhile is on the new one; the old map's items go afterwards.
TEST_F(MapCanvasTest, AGradualDrawingEndsAsDrawMapDraws)
{
    const AgvMapDataType map = wallsMap(20000);
    MapDrawerForm reference(bridge);
    reference.drawMap(map);
    reference.setAGVPos(QPointF(1, 2), 0.5);

    form->drawMap(smallMap());
    const QPointer<View> old = pageOf(*form);
    const QPointer<QGraphicsScene> oldScene = scene();
    int drawn = 0;
    form->drawMapGradually(map, [&] { ++drawn; });
    form->setAGVPos(QPointF(1, 2), 0.5);
    EXPECT_EQ(pageOf(*form), nullptr) << "the old map out of sight";
    EXPECT_FALSE(old.isNull());
    EXPECT_EQ(stackOf(*form)->currentWidget()->objectName(), QStringLiteral("page_5"));

    ASSERT_TRUE(processEventsUntil([&] { return drawn == 1; }));
    EXPECT_TRUE(old.isNull()) << "a new page";
    ASSERT_NE(pageOf(*form), nullptr);
    EXPECT_TRUE(pictureOf(scene()) == pictureOf(reference.findChild<QGraphicsView*>()->scene()));
    EXPECT_EQ(onlyItemOf<CurrentAGV>(scene())->pos(), QPointF(200, 400));
    EXPECT_TRUE(processEventsUntil([&] { return oldScene.isNull(); }));
    EXPECT_EQ(form->findChildren<QGraphicsScene*>().size(), 1);
    EXPECT_EQ(drawn, 1);
}

// A drawing started while another is under way, gradual or not, takes its
// place: the last map is the one shown, the first never reports drawn, and
// what the first built goes.
TEST_F(MapCanvasTest, ALaterDrawingTakesAnUnfinishedOnesPlace)
{
    AgvMapDataType second;
    second.normalPosList = {pos(5, 5)};
    for (const bool gradual : {true, false}) {
        SCOPED_TRACE(gradual ? "drawMapGradually" : "drawMap");
        form = std::make_unique<MapDrawerForm>(bridge);
        form->show();
        form->drawMap(smallMap());
        int firstDrawn = 0;
        form->drawMapGradually(wallsMap(1000000), [&] { ++firstDrawn; });
        QCoreApplication::processEvents(); // a slice or two

        int secondDrawn = 0;
        if (gradual)
            form->drawMapGradually(second, [&] { ++secondDrawn; });
        else
            form->drawMap(second);

        ASSERT_TRUE(processEventsUntil([&] { return form->findChildren<QGraphicsScene*>().size() == 1; }));
        EXPECT_EQ(chipPositionsSorted(), (std::vector<QPointF>{QPointF(0, 0), QPointF(0, 0), QPointF(1000, 1000)}));
        EXPECT_EQ(onlyItemOf<SafePoint>(scene())->pos(), QPointF(0, 0));
        EXPECT_EQ(firstDrawn, 0);
        EXPECT_EQ(secondDrawn, gradual ? 1 : 0);
    }
}

// Whatever stage a drawing has reached, a form that goes takes it along
// (the sanitizers' run finds what would leak).
TEST_F(MapCanvasTest, AFormGoneWhileDrawingTakesTheDrawingAlong)
{
    for (int slices : {0, 1, 5, 40}) {
        SCOPED_TRACE(slices);
        form = std::make_unique<MapDrawerForm>(bridge);
        form->drawMap(smallMap());
        bool drawn = false;
        form->drawMapGradually(wallsMap(300000), [&] { drawn = true; });
        for (int i = 0; i < slices && !drawn; ++i) QCoreApplication::processEvents();
        form.reset();
        QCoreApplication::processEvents();
    }
}

namespace {

// One far-off position in an otherwise small map.
struct FarCase {
    const char* name;
    std::function<void(AgvMapDataType&)> add;
};

constexpr double kFar = 1e306; // times the scale of 200: infinite in the scene

// The canvas's own lines, without what the offscreen platform says.
std::vector<std::string> canvasLines(const DebugCapture& debug)
{
    std::vector<std::string> lines;
    for (const std::string& line : debug.lines())
        if (line.rfind("Map canvas:", 0) == 0) lines.push_back(line);
    return lines;
}

const std::vector<FarCase> kFarCases = {
    {"normal point", [](AgvMapDataType& m) { m.normalPosList.push_back(pos(kFar, 0)); }},
    {"negative normal point", [](AgvMapDataType& m) { m.normalPosList.push_back(pos(0, -kFar)); }},
    {"NaN normal point", [](AgvMapDataType& m) { m.normalPosList.push_back(pos(std::nan(""), 0)); }},
    {"bound", [](AgvMapDataType& m) { m.header.maxPos = pos(kFar, kFar); }},
    {"station", [](AgvMapDataType& m) { m.advancedPointList.push_back(station("far", 0, kFar, 0)); }},
    {"station heading", [](AgvMapDataType& m) { m.advancedPointList.push_back(station("turned", 0, 0, INFINITY)); }},
    {"path end",
     [](AgvMapDataType& m) { m.advancedCurveList.push_back(curve("StraightPath", pos(0, 0), pos(kFar, 0))); }},
    {"curve control point",
     [](AgvMapDataType& m) {
         m.advancedCurveList.push_back(curve("BezierPath", pos(0, 0), pos(1, 1), pos(0, kFar), pos(1, 0)));
     }},
};

} // namespace

// Positions from the vehicle beyond what a site spans are left out with one
// line, whichever item they belong to; the map around them is drawn, and the
// view shows it at every zoom.
TEST_F(MapCanvasTest, PositionsTooFarOutAreLeftOutWithOneLine)
{
    form->drawMap(smallMap());
    const int wellFormedItems = scene()->items().size() - itemsOf<ChipTile>(scene()).size();
    const std::size_t wellFormedPoints = chipPositions(scene()).size();
    for (const bool gradually : {false, true}) {
        for (const FarCase& c : kFarCases) {
            SCOPED_TRACE(std::string(c.name) + (gradually ? ", drawn gradually" : ""));
            AgvMapDataType map = smallMap();
            c.add(map);
            DebugCapture debug;
            if (gradually) {
                bool drawn = false;
                form->drawMapGradually(map, [&] { drawn = true; });
                ASSERT_TRUE(processEventsUntil([&] { return drawn; }));
            } else {
                form->drawMap(map);
            }
            const std::vector<std::string> lines = canvasLines(debug);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "Map canvas: 1 positions of the map lie more than 1e+06 m from its origin and are not "
                                "drawn");
            const bool boundMoved = std::string(c.name) == "bound";
            EXPECT_EQ(scene()->items().size() - itemsOf<ChipTile>(scene()).size(), wellFormedItems);
            EXPECT_EQ(chipPositions(scene()).size(), wellFormedPoints - (boundMoved ? 1 : 0));
            EXPECT_LT(scene()->sceneRect().width(), 1e5);
            // The view's scroll bars at the deepest zoom.
            View* page = pageOf(*form);
            zoomSliderOf(page)->setValue(zoomSliderOf(page)->maximum());
            EXPECT_FALSE(form->grab().isNull());
        }
    }
}

// A site as large as drawn at all, at the deepest zoom: drawn, and the view
// still works out its scroll bars.
TEST_F(MapCanvasTest, AMapAtTheBoundIsDrawn)
{
    AgvMapDataType map = smallMap();
    const double edge = canvas_geometry::kMaxCoordinate;
    map.header.minPos = pos(-edge, -edge);
    map.header.maxPos = pos(edge, edge);
    map.advancedPointList.push_back(station("edge", edge, -edge, 0));
    DebugCapture debug;
    form->drawMap(map);
    EXPECT_TRUE(canvasLines(debug).empty());
    EXPECT_EQ(itemsOf<LocationMark>(scene()).size(), 3u);
    View* page = pageOf(*form);
    zoomSliderOf(page)->setValue(zoomSliderOf(page)->maximum());
    page->view()->centerOn(edge * 200, -edge * 200);
    EXPECT_FALSE(form->grab().isNull());
}

// A pose from the vehicle too far out leaves the marker, the ring and the
// scan where they were, with one line until a pose within the bound comes.
TEST_F(MapCanvasTest, APoseTooFarOutLeavesTheMarkerWhereItWas)
{
    form->drawMap(smallMap());
    form->setAGVPos(QPointF(1, 1), 0);
    form->setSafePointPos(QPointF(2, 2), 0.5, false);
    DebugCapture debug;
    for (int i = 0; i < 3; ++i) {
        form->setAGVPos(QPointF(kFar, 0), 0);
        form->setSafePointPos(QPointF(0, -kFar), 0.5, false);
        form->drawLaserData(oneBeamScan(), 20, -135, 135);
    }
    form->setAGVPos(QPointF(1, 1), std::nan(""));
    EXPECT_EQ(onlyItemOf<CurrentAGV>(scene())->pos(), QPointF(200, 200));
    EXPECT_EQ(onlyItemOf<CurrentAGV>(scene())->rotation(), 0);
    EXPECT_EQ(onlyItemOf<SafePoint>(scene())->pos(), QPointF(400, 400));
    EXPECT_LT(scene()->sceneRect().width(), 1e5);
    EXPECT_FALSE(form->grab().isNull());
    const std::vector<std::string> lines = canvasLines(debug);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Map canvas: a position more than 1e+06 m from the map's origin is not drawn");

    form->setAGVPos(QPointF(2, 2), 0);
    EXPECT_EQ(onlyItemOf<CurrentAGV>(scene())->pos(), QPointF(400, 400));
    form->setAGVPos(QPointF(kFar, 0), 0);
    EXPECT_EQ(canvasLines(debug).size(), 2u) << "told again once a good pose came between";
}

// A scan of more beams per laser than any laser has: the first kMaxBeams of
// each are drawn, with one line while such scans come.
TEST_F(MapCanvasTest, BeamsPastTheBoundAreLeftOutWithOneLine)
{
    form->drawMap(smallMap());
    std::vector<BeamData> beams(canvas_geometry::kMaxBeams + 5000);
    for (std::size_t i = 0; i < beams.size(); ++i) beams[i] = beam(-1 + 2.0 * i / beams.size(), 1);
    RobotStatusLaser scan;
    scan.lasers = {laserAt(0, 0, 0, beams), laserAt(0, 0, 0, {beam(0, 1)}), laserAt(kFar, 0, 0, {beam(0, 1)}),
                   laserAt(0, 0, INFINITY, {beam(0, 1)})};
    DebugCapture debug;
    form->drawLaserData(scan, 20, -135, 135);
    form->drawLaserData(scan, 20, -135, 135);
    const std::vector<std::string> lines = canvasLines(debug);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Map canvas: a laser scan of more than 20000 beams per laser; only the first 20000 are drawn");

    const auto shape = [&](std::size_t i) {
        return canvas_geometry::laserScanShape(scan.lasers[i], 20 * 200, -135, 135, 200);
    };
    EXPECT_EQ(shape(0).dots.size(), canvas_geometry::kMaxBeams);
    EXPECT_EQ(shape(1).dots.size(), 1);
    EXPECT_TRUE(shape(2).outline.isEmpty() && shape(2).dots.isEmpty());
    EXPECT_TRUE(shape(3).outline.isEmpty() && shape(3).dots.isEmpty());
    LaserDataItem* item = onlyItemOf<LaserDataItem>(scene());
    ASSERT_NE(item, nullptr);
    EXPECT_LT(item->scanBounds().width(), 1e5);
    EXPECT_FALSE(form->grab().isNull());
}

// A map of more stations than any site has: the first kMaxStations are
// drawn, with one line, whether drawn at once or gradually.
TEST_F(MapCanvasTest, StationsPastTheBoundAreLeftOutWithOneLine)
{
    AgvMapDataType map = smallMap();
    map.advancedPointList.clear();
    for (int i = 0; i < canvas_geometry::kMaxStations + 5; ++i)
        map.advancedPointList.push_back(station("LM" + std::to_string(i), i % 100, i / 100, 0));
    for (const bool gradually : {false, true}) {
        SCOPED_TRACE(gradually ? "gradually" : "at once");
        DebugCapture debug;
        if (gradually) {
            bool drawn = false;
            form->drawMapGradually(map, [&] { drawn = true; });
            ASSERT_TRUE(processEventsUntil([&] { return drawn; }, std::chrono::seconds(60)));
        } else {
            form->drawMap(map);
        }
        const std::vector<LocationMark*> marks = itemsOf<LocationMark>(scene());
        EXPECT_EQ(marks.size(), static_cast<std::size_t>(canvas_geometry::kMaxStations));
        // The first ones, in the map's order: the last drawn is the last within the bound.
        const int last = canvas_geometry::kMaxStations - 1;
        EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](LocationMark* m) {
            return m->pos() == QPointF(last % 100 * 200, last / 100 * 200);
        }));
        const std::vector<std::string> lines = canvasLines(debug);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Map canvas: the map has 10005 stations; only the first 10000 are drawn");
    }
    DebugCapture debug;
    form->drawMap(smallMap());
    EXPECT_TRUE(canvasLines(debug).empty()) << "told per map";
}
