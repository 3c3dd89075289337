/*
 * Unit tests for canvas_geometry's functions: the zoom slider's factor, where a station label
 * starts, the safety ring's colour, how a laser's beams become an outline and dots, the bounding
 * rectangles of paths and scans, the thinning of an outline's vertices, and which rectangles a
 * changed scan must repaint. Each test feeds numbers straight in, with no scene, and table-driven
 * tests wrap each row in SCOPED_TRACE so that a failure names its row. The laser tests go through
 * panelScan, which fixes the panel's range, angle limits and scale, so each metre becomes 200
 * scene units.
 */
#include "canvas_fixture.h"

#include <map_canvas/canvas_geometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace canvas_geometry;
using canvas_test::beam;
using canvas_test::laserAt;

namespace {

double radians(double degrees) { return degrees * kPi / 180; }

// The panel's limits: 20 m at the default 200 units per metre, -135 to 135 degrees.
LaserScanShape panelScan(const LaserData& laser) { return laserScanShape(laser, 20 * 200.0, -135, 135, 200); }

} // namespace

// The table fits a factor of 2 to the power (slider − 70) / 15. At 0 that gives 2^(−70/15) ≈
// 0.0394, and at 85 it gives 2. The tolerance of 5e-5 covers the rows being rounded to four
// decimals.
TEST(ZoomFactor, DoublesEveryFifteenStepsAndIsOneAtSeventy)
{
    const struct {
        int slider;
        double factor;
    } cases[] = {{0, 0.0394}, {30, 0.1575}, {50, 0.3969}, {70, 1.0}, {85, 2.0}, {100, 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        EXPECT_NEAR(zoomFactor(c.slider), c.factor, 5e-5);
    }
}

// The origin is (−5 × scale × code units, 5 × scale): "ABCD" at scale 2 gives (−40, 10). The two
// Chinese characters are two code units, and an empty name puts the label's start at the centre.
TEST(StationLabel, StartsFiveUnitsPerCodeUnitLeftOfTheCentre)
{
    EXPECT_EQ(stationLabelOrigin(QStringLiteral("ABCD"), 2), QPointF(-40, 10));
    EXPECT_EQ(stationLabelOrigin(QStringLiteral("ABCD"), 3), QPointF(-60, 15));
    EXPECT_EQ(stationLabelOrigin(QString::fromUtf8("站点"), 2), QPointF(-20, 10));
    // A character outside the basic plane is two UTF-16 code units.
    EXPECT_EQ(stationLabelOrigin(QString::fromUtf8("\xF0\x9F\x9A\x97"), 2), QPointF(-20, 10));
    EXPECT_EQ(stationLabelOrigin(QString(), 2), QPointF(0, 10));
}

// The rows show green strictly above 0.5, pink from 0.5 down to just above 0.3, and red at 0.3 and
// below.
TEST(SafeRingColour, BothLimitsAreStrict)
{
    const QColor green(0, 64, 0, 255);
    const QColor pink(255, 128, 255, 255);
    const QColor red(255, 0, 0, 255);
    const struct {
        double dist;
        QColor colour;
    } cases[] = {
        {1000, green}, {0.5000001, green}, {0.5, pink}, {0.4, pink}, {0.3000001, pink}, {0.3, red}, {0, red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dist);
        EXPECT_EQ(safeRingColour(c.dist, 0.5, 0.3), c.colour);
    }
    // Equal limits: nothing is pink.
    EXPECT_EQ(safeRingColour(0.5, 0.5, 0.5), red);
}

TEST(LaserScanShape, LaserWithoutBeamsIsItsMountingPointAlone)
{
    // A mount at (0.3, −0.1) m becomes (60, −20) scene units.
    const LaserScanShape shape = panelScan(laserAt(0.3, -0.1, 0, {}));
    EXPECT_EQ(shape.origin, QPointF(60, -20));
    ASSERT_EQ(shape.outline.size(), 1);
    EXPECT_EQ(shape.outline.front(), shape.origin);
    EXPECT_TRUE(shape.dots.isEmpty());
}

// Read off the expectations: each accepted beam adds its point, the 8th and 16th beams of a
// rejected run add the origin, and the outline ends at the origin. Ten rejected beams therefore
// give the 8th beam's origin plus the closing one.
TEST(LaserScanShape, RunOfRejectedBeamsReturnsToTheLaserEveryEighthBeam)
{
    std::vector<BeamData> beyond(10, beam(0, 25));
    LaserScanShape shape = panelScan(laserAt(0, 0, 0, beyond));
    EXPECT_EQ(shape.outline, QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0, 0)}));
    EXPECT_TRUE(shape.dots.isEmpty());

    // 17 rejected beams between two accepted ones: the 8th and the 16th pull back.
    std::vector<BeamData> beams = {beam(0, 1)};
    beams.insert(beams.end(), 17, beam(0, 25));
    beams.push_back(beam(0, 2));
    shape = panelScan(laserAt(0, 0, 0, beams));
    EXPECT_EQ(shape.outline, QPolygonF(QVector<QPointF>{QPointF(200, 0), QPointF(0, 0), QPointF(0, 0), QPointF(400, 0),
                                                        QPointF(0, 0)}));
    EXPECT_EQ(shape.dots, QVector<QPointF>({QPointF(200, 0), QPointF(400, 0)}));
}

// Both the ±135 degree limits and the 4000 unit range reject a beam that lands exactly on them;
// 134.999 degrees and 19.999 m pass.
TEST(LaserScanShape, AcceptanceLimitsAreStrict)
{
    const struct {
        const char* name;
        BeamData beam;
        bool accepted;
    } cases[] = {
        {"inside", beam(radians(10), 1), true},
        {"at the maximum angle", beam(radians(135), 1), false},
        {"at the minimum angle", beam(radians(-135), 1), false},
        {"just inside the maximum angle", beam(radians(134.999), 1), true},
        {"distance times scale equals the range", beam(0, 20), false},
        {"just short of the range", beam(0, 19.999), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelScan(laserAt(0, 0, 0, {c.beam})).dots.size(), c.accepted ? 1 : 0);
    }
}

TEST(LaserScanShape, AngleLimitsUseTheBeamsOwnAngleAndTheDotTurnsWithTheMount)
{
    // Mounted facing the vehicle's y axis: a straight-on beam points along y.
    LaserScanShape shape = panelScan(laserAt(0.5, 0, kPi / 2, {beam(0, 1)}));
    ASSERT_EQ(shape.dots.size(), 1);
    EXPECT_NEAR(shape.dots[0].x(), 100, 1e-9);
    EXPECT_NEAR(shape.dots[0].y(), 200, 1e-9);

    // 100 degrees on the beam plus 90 on the mount is accepted: the yaw is not tested.
    shape = panelScan(laserAt(0, 0, kPi / 2, {beam(radians(100), 1)}));
    EXPECT_EQ(shape.dots.size(), 1);
}

// A zero-distance beam still yields a dot, and landsOnOrigin tells it from one that left the
// mount.
TEST(LaserScanShape, BeamOfDistanceZeroLandsOnTheLaser)
{
    const LaserScanShape shape = panelScan(laserAt(0.2, 0.1, 0, {beam(0, 0), beam(0, 1)}));
    ASSERT_EQ(shape.dots.size(), 2);
    EXPECT_TRUE(landsOnOrigin(shape, shape.dots[0]));
    EXPECT_FALSE(landsOnOrigin(shape, shape.dots[1]));
}

TEST(Bounds, EncloseTheStrokeWhicheverWayAPathRuns)
{
    // The expected margin on every side is 3√2 ≈ 4.243 for a pen of 6, whichever way the path
    // runs.
    const double reach = 3 * std::sqrt(2.0);
    const QRectF reversed = straightPathBounds(QPointF(1000, 400), QPointF(0, 0), 6);
    EXPECT_GT(reversed.width(), 0);
    EXPECT_GT(reversed.height(), 0);
    EXPECT_NEAR(reversed.left(), -reach, 1e-9);
    EXPECT_NEAR(reversed.top(), -reach, 1e-9);
    EXPECT_NEAR(reversed.right(), 1000 + reach, 1e-9);
    EXPECT_NEAR(reversed.bottom(), 400 + reach, 1e-9);

    // A horizontal path still has a height: its pen.
    EXPECT_NEAR(straightPathBounds(QPointF(0, 5), QPointF(100, 5), 6).height(), 2 * reach, 1e-9);

    const QRectF bezier = bezierPathBounds(QPointF(0, 0), QPointF(1000, 400), QPointF(-300, 900), QPointF(1200, -500),
                                           6);
    // Only containment of the box round all four points, from (−300, −500) to (1200, 900), is
    // checked, not a tight fit.
    EXPECT_TRUE(bezier.contains(QRectF(QPointF(-300, -500), QPointF(1200, 900))));
}

TEST(Bounds, LaserScanReachesItsMountAndItsDots)
{
    // The dot falls at 0.5 + 0.9 = 1.4 m, which is 280 units, and the bounds must reach 5 units
    // past both the mount and the dot.
    const LaserScanShape shape = panelScan(laserAt(0.5, 0, 0, {beam(0, 0.9)}));
    const QRectF bounds = laserScanBounds({shape});
    EXPECT_TRUE(bounds.contains(QRectF(QPointF(100 - 5, -5), QPointF(280 + 5, 5))));
    // An empty list of scans gives a null rectangle.
    EXPECT_TRUE(laserScanBounds({}).isNull());
}

TEST(MergeCloseVertices, KeepsWhatAPixelCanShowAndBothEnds)
{
    // At spacing 1 the expected result drops (0.4, 0), (0.9, 0) and (3.2, 0.1) but keeps (1.0, 0).
    // At spacing 0.05 every gap is wider than the spacing, so nothing changes.
    const QPolygonF outline({QPointF(0, 0), QPointF(0.4, 0), QPointF(0.9, 0), QPointF(1.0, 0), QPointF(3, 0),
                             QPointF(3.2, 0.1), QPointF(3.3, 0)});
    const struct {
        double spacing;
        QPolygonF merged;
    } cases[] = {
        {0.05, outline},
        // 0.9 is the first vertex a unit from the start; the last stays
        // however close it is.
        {1, QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1.0, 0), QPointF(3, 0), QPointF(3.3, 0)})},
        {10, QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(3.3, 0)})},
    };
    // The output is reused across rows, so each call must replace its contents; appending would
    // fail the exact comparison.
    QPolygonF merged;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacing);
        mergeCloseVertices(outline, c.spacing, merged);
        EXPECT_EQ(merged, c.merged);
    }
}

// A scan that did not change repaints nothing; one that did covers both
// pictures: each outline's band and the area that only one fills.
TEST(ScanChangeRects, CoverWhatEitherPictureFillsAndNothingWhenUnchanged)
{
    LaserScanShape square;
    square.origin = QPointF(0, 0);
    // A 1000-unit square, and a copy shifted 3000 units along x, leaving a gap of 2000 units that
    // neither square covers.
    square.outline = QPolygonF(
        QVector<QPointF>{QPointF(0, 0), QPointF(1000, 0), QPointF(1000, 1000), QPointF(0, 1000)});
    LaserScanShape moved = square;
    moved.outline.translate(3000, 0);
    moved.origin += QPointF(3000, 0);

    EXPECT_TRUE(scanChangeRects({square}, {square}, 1).isEmpty());

    const QVector<QRectF> rects = scanChangeRects({square}, {moved}, 1);
    auto covered = [&rects](QPointF p) {
        return std::any_of(rects.begin(), rects.end(), [p](const QRectF& r) { return r.contains(p); });
    };
    // The centres of both squares plus the old square's corner at the origin and the new one's far
    // corner.
    for (QPointF p : {QPointF(500, 500), QPointF(3500, 500), QPointF(0, 0), QPointF(4000, 1000)}) {
        SCOPED_TRACE(testing::Message() << p.x() << ", " << p.y());
        EXPECT_TRUE(covered(p));
    }
    // Between the two, neither picture draws.
    EXPECT_FALSE(covered(QPointF(2000, 500)));
    // A laser that vanished is repainted away, the one that stayed not.
    const QVector<QRectF> gone = scanChangeRects({square, moved}, {square}, 1);
    // Removing the shifted laser must repaint its area, while the square that is in both lists
    // must not be repainted.
    EXPECT_TRUE(std::any_of(gone.begin(), gone.end(), [](const QRectF& r) { return r.contains(3500, 500); }));
    EXPECT_FALSE(std::any_of(gone.begin(), gone.end(), [](const QRectF& r) { return r.contains(500, 500); }));
}
