#include "canvas_fixture.h"

#include <map_canvas/canvas_geometry.h>
#include <map_canvas/locationmark.h>

#include <QDir>
#include <QString>

#include <cmath>

// Draws a small map through the real view and reads pixels back. Each render
// is kept as a PNG in the build folder for people to look at.

using namespace canvas_test;

namespace {

const QColor kBackground(255, 255, 255);

struct Probe {
    const char* name;
    QPointF scenePoint;
    QColor expected;
};

QString artefactPath(const QString& name)
{
    return QDir(QStringLiteral(KIVO_TEST_ARTEFACT_DIR)).filePath(name + QStringLiteral(".png"));
}

class MapRenderTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        bridge->configSafeDetect(true, 0.3, 0.5);

        AgvMapDataType map;
        map.header.minPos = pos(-5, -6);
        map.header.maxPos = pos(7, 8);
        map.normalPosList = {pos(-2, 2), pos(-2.5, 2), pos(-3, 2)};
        // A wall along the map's bounds: enough points for the scene's index
        // to split the map into cells.
        for (int i = 0; i <= 120; ++i) {
            map.normalPosList.push_back(pos(-5 + 0.1 * i, -6));
            map.normalPosList.push_back(pos(-5 + 0.1 * i, 8));
        }
        map.advancedPointList = {station("S1", 4, 0, canvas_geometry::kPi / 2)};
        map.advancedCurveList = {
            curve("StraightPath", pos(-3, -2), pos(-1, -2)),
            // Drawn from its end back to its start: its rectangle has a negative size.
            curve("StraightPath", pos(6, 6), pos(2, 3)),
            // Bulges far above its two ends.
            curve("BezierPath", pos(-4, 4), pos(-1, 4), pos(-4, 8), pos(-1, 8)),
        };
        form->drawMap(map);
        form->setAGVPos(QPointF(0, 0), 0);
        form->setSafePointPos(QPointF(-2, -5), 0.4, false);

        // One laser mounted half a metre ahead of the vehicle: one beam straight
        // on, nearly at the range, and one to the left.
        RobotStatusLaser scan;
        scan.lasers = {laserAt(0.5, 0, 0, {beam(0, 0.9), beam(canvas_geometry::kPi / 2, 0.5)})};
        form->drawLaserData(scan, 1.0, -135, 135);
    }

    QGraphicsView* graphicsView() { return pageOf(*form)->view(); }

    // Renders the viewport centred on a scene point at a zoom slider value.
    QImage renderAround(QPointF scenePoint, int zoom, const QString& name)
    {
        zoomSliderOf(pageOf(*form))->setValue(zoom);
        graphicsView()->centerOn(scenePoint);
        const QImage image = graphicsView()->viewport()->grab().toImage();
        image.save(artefactPath(name));
        return image;
    }

    QColor pixelAt(const QImage& image, QPointF scenePoint)
    {
        return image.pixelColor(graphicsView()->mapFromScene(scenePoint));
    }

    // Each probe gets its own close-up render.
    void checkProbes(const std::vector<Probe>& probes)
    {
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.name);
            const QImage image = renderAround(probe.scenePoint, 100,
                                              QStringLiteral("map_render_") + QLatin1String(probe.name));
            EXPECT_TRUE(colourNear(pixelAt(image, probe.scenePoint), probe.expected, 24));
        }
    }
};

} // namespace

TEST_F(MapRenderTest, OverviewShowsTheMap)
{
    const QImage image = renderAround(QPointF(200, 200), 30, QStringLiteral("map_render_overview"));
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(colourNear(pixelAt(image, QPointF(0, -600)), kBackground, 0)) << "an empty spot of the map";
}

TEST_F(MapRenderTest, ItemsShowAtTheirPlaces)
{
    auto* mark = onlyItemOf<LocationMark>(graphicsView()->scene());
    ASSERT_NE(mark, nullptr);
    const std::vector<Probe> probes = {
        {"chip", QPointF(-400 + 0.2, 400 + 0.2), QColor(0, 0, 0)},
        {"station_fill", mark->mapToScene(QPointF(-60, -45)), over(QColor(245, 179, 138, 200), kBackground)},
        {"straight_path", QPointF(-400, -400), over(QColor(121, 188, 255, 100), kBackground)},
        {"laser_dot", QPointF(100, 100), over(QColor(0, 200, 0, 200), kBackground)},
        {"safety_ring_pink", QPointF(-400 + 30, -1000), QColor(255, 128, 255)},
    };
    checkProbes(probes);
}

// Painting that reaches past an item's bounding rectangle is culled when only
// that part is on screen.
TEST_F(MapRenderTest, PaintingOutsideThePlainRectanglesIsNotCulled)
{
    const std::vector<Probe> probes = {
        {"reversed_straight_path", QPointF(800, 900), over(QColor(121, 188, 255, 100), kBackground)},
        {"bezier_apex", QPointF(-500, 1400), over(QColor(153, 77, 77, 100), kBackground)},
        {"laser_dot_past_range", QPointF(280, 0), over(QColor(0, 200, 0, 200), kBackground)},
    };
    checkProbes(probes);
}

// The arrow heads stand 60 to 65 pixels from the origin at every zoom, x to
// the right and y upwards.
TEST_F(MapRenderTest, AxesKeepTheirSizeOnScreen)
{
    form->cleanLaserData();
    form->setAGVPos(QPointF(-3, -4), 0);
    for (int zoom : {0, 100}) {
        SCOPED_TRACE(zoom);
        const QImage image = renderAround(QPointF(0, 0), zoom, QStringLiteral("map_render_axes_%1").arg(zoom));
        const QPoint origin = graphicsView()->mapFromScene(QPointF(0, 0));
        EXPECT_TRUE(colourNear(image.pixelColor(origin + QPoint(61, 0)), QColor(255, 0, 0), 24));
        EXPECT_TRUE(colourNear(image.pixelColor(origin + QPoint(0, -61)), QColor(0, 87, 0), 24));
        EXPECT_TRUE(colourNear(image.pixelColor(origin + QPoint(70, 0)), kBackground, 24));
    }
}
