/*
 * Checks the map's items alone, without a form: each item is rendered into a transparent image and
 * its painted pixels are held to its bounding rectangle, then z values and flags are checked per
 * kind. Size factors from Settings are set between constructions to show they are read only when
 * an item is made. The axes' rescaling is checked against the scene's index, and the safety ring's
 * colour and debug lines are read from direct paint calls, with or without a JsonrpcServer bridge.
 */
#include "canvas_fixture.h"
#include "debug_capture.h"

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <map_canvas/bezierpath.h>
#include <map_canvas/chip.h>
#include <map_canvas/coordinateaxis.h>
#include <map_canvas/currentagv.h>
#include <map_canvas/laserdata.h>
#include <map_canvas/locationmark.h>
#include <map_canvas/safepoint.h>
#include <map_canvas/straightpath.h>
#include <view_prefs/user_settings.h>

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace canvas_test;

namespace {

// The smallest pixel rectangle holding every painted pixel.
QRect inkOf(const QImage& image)
{
    // Starts as a null rectangle and grows by each painted pixel; a fully transparent image leaves
    // it null, which the caller treats as "painted nothing".
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are read as QRgb because the images here are 32-bit ARGB; a zero alpha marks a
        // pixel left at the transparent fill.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0) ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

// Both the image size and the allowed rectangle are multiplied by pixelsPerUnit, so ink and bounds
// are compared in the same pixel space.
struct Sample {
    const char* name;
    std::function<QGraphicsItem*()> make;
    double pixelsPerUnit;
};

// Returns the same pointer so it can be used inside a make lambda; the rotation is then part of
// the item's scene bounding rectangle.
QGraphicsItem* rotated(QGraphicsItem* item, double degrees)
{
    item->setRotation(degrees);
    return item;
}

} // namespace

// Qt culls by the bounding rectangle: an item must paint nothing outside it.
TEST(MapItems, PaintNothingOutsideTheirBoundingRectangles)
{
    // A zero-length beam, a negative beam angle and a second laser turned by pi.
    auto scan = [] {
        RobotStatusLaser laser;
        laser.lasers = {laserAt(0.5, 0.2, 0.3, {beam(0, 0.99), beam(1.2, 0.4), beam(0, 0), beam(-2, 0.8)}),
                        laserAt(-0.4, 0, canvas_geometry::kPi, {beam(0.1, 0.7)})};
        return laser;
    };
    const std::vector<Sample> samples = {
        {"chip", [] { return new Chip; }, 40},
        {"station with a long name",
         [] { return rotated(new LocationMark(QStringLiteral("a rather long station name")), 30); }, 1},
        {"vehicle marker", [] { return rotated(new CurrentAGV, 45); }, 1},
        {"reversed straight path", [] { return new StraightPath(QPointF(300, 200), QPointF(0, 0)); }, 1},
        {"bezier with far control points",
         [] { return new BezierPath(QPointF(0, 0), QPointF(300, 0), QPointF(-100, 250), QPointF(400, 300)); }, 1},
        {"axes at zoom 0.5",
         [] {
             auto* axis = new CoordinateAxis;
             axis->setScaleAxis(0.5);
             return axis;
         },
         1},
        {"safety ring with a long distance",
         [] {
             auto* ring = new SafePoint(nullptr);
             ring->setMinDist(1234567.8, false);
             return ring;
         },
         1},
        {"laser scan", [scan] { return new LaserDataItem(scan(), 200, -135, 135); }, 1},
    };

    // Each sample gets a fresh scene, which owns the item after addItem and deletes it at the end
    // of the iteration.
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        QGraphicsScene scene;
        QGraphicsItem* item = sample.make();
        scene.addItem(item);
        const QRectF bounds = item->sceneBoundingRect();

        // Render a wide area around the item, so that nothing it paints is cut off.
        const QRectF source = bounds.adjusted(-bounds.width(), -bounds.height(), bounds.width(), bounds.height());
        // Example: bounds (0, 0, 100, 50) give a source of (-100, -50, 300, 150), so at one pixel
        // per unit the image is 300 by 150.
        QImage image((source.size() * sample.pixelsPerUnit).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that painting ends before the pixels are read.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            scene.render(&painter, QRectF(image.rect()), source);
        }
        const QRect ink = inkOf(image);
        ASSERT_FALSE(ink.isNull()) << "painted nothing";

        // Bounds moved into image pixels: in the example above, (0, 0) minus (-100, -50) puts the
        // allowed rectangle at (100, 50, 100, 50).
        const QRectF allowed((bounds.topLeft() - source.topLeft()) * sample.pixelsPerUnit,
                             bounds.size() * sample.pixelsPerUnit);
        // One pixel for antialiasing.
        EXPECT_TRUE(allowed.adjusted(-1, -1, 1, 1).contains(QRectF(ink)))
            << "ink (" << ink.left() << ", " << ink.top() << ", " << ink.width() << ", " << ink.height()
            << ") outside (" << allowed.left() << ", " << allowed.top() << ", " << allowed.width() << ", "
            << allowed.height() << ")";
    }
}

// Each item is built before the next change of factors, so the last check shows its size was fixed
// at construction.
TEST(MapItems, SizeFactorsAreReadWhenAnItemIsMade)
{
    // Defaults: a station's frame is 160 x 112 and its circle has radius 98.
    {
        LocationMark mark(QStringLiteral("A"));
        CurrentAGV marker;
        for (const QGraphicsItem* item :
             {static_cast<const QGraphicsItem*>(&mark), static_cast<const QGraphicsItem*>(&marker)}) {
            EXPECT_TRUE(item->boundingRect().contains(QRectF(-98, -98, 196, 196)));
            EXPECT_LT(item->boundingRect().width(), 196 + 4);
        }
    }
    Settings::setScaleLM(4);
    Settings::setScaleAgv(1);
    LocationMark bigger(QStringLiteral("A"));
    CurrentAGV smaller;
    Settings::setScaleLM(2);
    Settings::setScaleAgv(2);
    EXPECT_TRUE(bigger.boundingRect().contains(QRectF(-196, -196, 392, 392)));
    EXPECT_LT(smaller.boundingRect().width(), 98 + 4);
    // Later changes do not reach items already made.
    EXPECT_TRUE(bigger.boundingRect().contains(QRectF(-196, -196, 392, 392)));
}

TEST(MapItems, StackInTheirOrder)
{
    // An empty scan is enough to make a laser item whose z value is checked.
    RobotStatusLaser none;
    // Each item is owned by a unique_ptr and deleted with the array; the bezier path and the laser
    // scan share z 5.
    const struct {
        const char* name;
        std::unique_ptr<QGraphicsItem> item;
        double z;
    } cases[] = {
        {"chip", std::make_unique<Chip>(), 0},
        {"station", std::make_unique<LocationMark>(QStringLiteral("A")), 2},
        {"vehicle", std::make_unique<CurrentAGV>(), 3},
        {"straight path", std::make_unique<StraightPath>(QPointF(), QPointF(1, 1)), 4},
        {"bezier path", std::make_unique<BezierPath>(QPointF(), QPointF(1, 1), QPointF(), QPointF()), 5},
        {"laser scan", std::make_unique<LaserDataItem>(none, 10, -135, 135), 5},
        {"axes", std::make_unique<CoordinateAxis>(), 6},
        {"safety ring", std::make_unique<SafePoint>(nullptr), 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.item->zValue(), c.z);
        // Neither flag may be set on any kind.
        EXPECT_FALSE(c.item->flags() & (QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable));
    }
}

TEST(MapItems, AxesTellTheSceneWhenTheirSizeChanges)
{
    QGraphicsScene scene;
    // Owned by the scene after addItem, which deletes it.
    auto* axis = new CoordinateAxis;
    scene.addItem(axis);
    EXPECT_EQ(axis->scaleAxis(), 2.0);
    const QRectF atTwo = axis->boundingRect();

    // At 0.1575 the width grows by 2 / 0.1575, about 12.7 times.
    axis->setScaleAxis(0.1575);
    // 2 / 0.1575: the drawing grows as the view zooms out.
    EXPECT_NEAR(axis->boundingRect().width(), atTwo.width() * 2 / 0.1575, 1e-6);
    // The scene's index saw the change: the axes are found where they now reach.
    const QPointF farOnXAxis(60 / 0.1575 - 1, 0);
    // The point lies one unit inside 60 / 0.1575, about 380; the scene can only report the axis
    // there if it was told of the new bounds.
    EXPECT_TRUE(scene.items(farOnXAxis).contains(axis));
    EXPECT_TRUE(scene.itemsBoundingRect().contains(axis->sceneBoundingRect()));
}

namespace {

// Paints a ring alone and reads its left edge: the label stands right of the centre.
QColor ringPixel(SafePoint& ring)
{
    // A white fill means an unpainted pixel reads white; the translate puts the ring's centre at
    // the image's centre, and the pixel read is 30 left of it.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(100, 100);
    QStyleOptionGraphicsItem option;
    // Called directly with a default option and no widget, so no scene is needed.
    ring.paint(&painter, &option, nullptr);
    painter.end();
    return image.pixelColor(100 - 30, 100);
}

} // namespace

TEST(SafePoint, WithoutABridgeIsRedAndDoesNotCrash)
{
    SafePoint ring(nullptr);
    EXPECT_EQ(ring.minDist(), SafePoint::kInitialMinDist);
    EXPECT_TRUE(colourNear(ringPixel(ring), QColor(255, 0, 0), 8));
}

TEST(SafePoint, ColourFollowsTheBridgeAtEachPaint)
{
    // Trace: a distance of 1000 gives dark green; 0.4 under the slow distance 0.5 gives pink; with
    // the slow distance lowered to 0.35 the same 0.4 gives green again; 0.3 with the flag set
    // gives red.
    auto bridge = std::make_shared<JsonrpcServer>(0);
    bridge->configSafeDetect(true, 0.3, 0.5);
    SafePoint ring(bridge);
    EXPECT_TRUE(colourNear(ringPixel(ring), QColor(0, 64, 0), 8)) << "1000 before the first distance";
    ring.setMinDist(0.4, false);
    EXPECT_TRUE(colourNear(ringPixel(ring), QColor(255, 128, 255), 8));
    bridge->setSlowDist(0.35);
    EXPECT_TRUE(colourNear(ringPixel(ring), QColor(0, 64, 0), 8)) << "the bridge is read again";
    ring.setMinDist(0.3, true);
    EXPECT_TRUE(colourNear(ringPixel(ring), QColor(255, 0, 0), 8));
}

namespace {

// The ring is painted at every frame: the same distances are told once, a
// change at once, and the repeats in between counted.
TEST(SafePointLog, TheSameDistancesPaintedAgainAreToldOnce)
{
    // Capture starts before the bridge and ring are made so that every line they log is seen.
    DebugCapture debug;
    auto bridge = std::make_shared<JsonrpcServer>(0);
    bridge->setSlowDist(2);
    bridge->setStopDist(1);
    SafePoint ring(bridge);
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    // A new painter per paint stands for one frame each.
    const auto paint = [&](int times) {
        for (int i = 0; i < times; ++i) {
            QPainter painter(&image);
            QStyleOptionGraphicsItem option;
            ring.paint(&painter, &option, nullptr);
        }
    };
    ring.setMinDist(1.5, false);
    paint(100);
    // After 100 paints of the same distances only the first paint's three lines appear.
    const std::vector<std::string> told = {"最短距离: 1.5", "slow_dist距离: 2", "stop_dist距离: 1"};
    EXPECT_EQ(debug.lines(), told);

    ring.setMinDist(0.5, false);
    paint(1);
    std::vector<std::string> then = told;
    // The 99 repeated paints are summed up in one line, emitted only when the distance changes,
    // before the new values are told.
    then.push_back("最短距离: 1.5, slow_dist距离: 2, stop_dist距离: 1 repeated 99 times in the last minute");
    then.insert(then.end(), {"最短距离: 0.5", "slow_dist距离: 2", "stop_dist距离: 1"});
    EXPECT_EQ(debug.lines(), then);
}

} // namespace
