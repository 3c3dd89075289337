#include "canvas_fixture.h"

#include <map_canvas/canvas_geometry.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QString>

#include <cmath>
#include <random>

// The map refresh repaints only what changed: what stays on screen after a
// run of refreshes must be what a full repaint of the same state shows.
// Each full render is kept as a PNG in the build folder, so that renders of
// two versions of the canvas can be compared.

using namespace canvas_test;
using canvas_geometry::kPi;

namespace {

// Two lasers of 541 beams in a room of 10 x 7 m around the vehicle, every
// seventh beam stopped short by clutter; the beams beyond the range leave
// notches. Deterministic for a given tick.
RobotStatusLaser roomScan(int tick, int lasers)
{
    std::mt19937 random(static_cast<unsigned>(tick));
    std::uniform_real_distribution<double> unit(0, 1);
    RobotStatusLaser scan;
    for (int l = 0; l < lasers; ++l) {
        std::vector<BeamData> beams;
        const double mountX = l == 0 ? 0.4 : -0.4;
        const double yaw = l == 0 ? 0 : kPi;
        for (int i = 0; i < 541; ++i) {
            const double angle = (-135 + i * 0.5) * kPi / 180;
            const double c = std::cos(angle + yaw);
            const double s = std::sin(angle + yaw);
            double wall = 1e9;
            if (std::abs(c) > 1e-9) wall = std::min(wall, ((c > 0 ? 5 : -5) - mountX) / c);
            if (std::abs(s) > 1e-9) wall = std::min(wall, (s > 0 ? 3.5 : -3.5) / s);
            double dist = wall + 0.02 * unit(random);
            if (i % 7 == tick % 7) dist *= 0.3 + 0.6 * unit(random);
            if (i > 200 && i < 230 && l == 0) dist = 25; // beyond the range
            beams.push_back(beam(angle, dist));
        }
        scan.lasers.push_back(laserAt(mountX, 0, yaw, beams));
    }
    return scan;
}

AgvMapDataType roomMap()
{
    AgvMapDataType map;
    map.header.minPos = pos(-6, -5);
    map.header.maxPos = pos(6, 5);
    for (int i = 0; i <= 200; ++i) {
        map.normalPosList.push_back(pos(-5 + 0.05 * i, 3.5));
        map.normalPosList.push_back(pos(-5 + 0.05 * i, -3.5));
    }
    for (int i = 0; i <= 140; ++i) {
        map.normalPosList.push_back(pos(5, -3.5 + 0.05 * i));
        map.normalPosList.push_back(pos(-5, -3.5 + 0.05 * i));
    }
    map.advancedPointList = {station("LM1", 2, 1, kPi / 2), station("LM2", -3, -2, 0)};
    map.advancedCurveList = {curve("StraightPath", pos(2, 1), pos(-3, -2)),
                             curve("BezierPath", pos(-3, -2), pos(2, 1), pos(-3, 1), pos(2, -2))};
    return map;
}

// Pixels where one picture shows the empty map and the other something else.
// Qt paints a part of the view a little differently from the whole: the
// antialiased edges of thin lines cut by the edge of the part, and colours
// off by a level or two. A scan left behind or not drawn shows over the
// empty map and differs by far more.
int staleOrMissing(const QImage& painted, const QImage& whole)
{
    const QRgb background = qRgb(255, 255, 255);
    int count = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb a = painted.pixel(x, y);
            const QRgb b = whole.pixel(x, y);
            if (a == b || (a != background && b != background)) continue;
            const int worst = std::max(
                {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            if (worst > 2 && ++count <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << ") shown " << std::hex << a << ", repainted " << b;
        }
    }
    return count;
}

class MapRefreshRenderTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        bridge->configSafeDetect(true, 0.3, 0.5);
        form->drawMap(roomMap());
        settle();
    }

    QGraphicsView* graphicsView() { return pageOf(*form)->view(); }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // What the window shows now, as painted so far.
    QImage onScreen()
    {
        QWidget* viewport = graphicsView()->viewport();
        const QPoint at = viewport->mapTo(form->window(), QPoint(0, 0));
        return form->screen()
            ->grabWindow(form->window()->winId(), at.x(), at.y(), viewport->width(), viewport->height())
            .toImage();
    }

    // The same state painted whole.
    QImage repaintedWhole(const QString& name)
    {
        graphicsView()->viewport()->repaint();
        const QImage image = onScreen();
        image.save(QDir(QStringLiteral(KIVO_TEST_ARTEFACT_DIR)).filePath(name + QStringLiteral(".png")));
        return image;
    }

    // One map refresh as the panel makes it.
    void refresh(int tick, int lasers)
    {
        const double t = tick * 0.1;
        form->setAGVPos(QPointF(-1 + 0.3 * t, 0.5 * std::sin(t)), 0.2 * t);
        form->setSafePointPos(QPointF(1 + 0.2 * t, -1), 0.35 + 0.05 * tick, false);
        form->cleanLaserData();
        if (lasers > 0) form->drawLaserData(roomScan(tick, lasers), 20.0, -135.0, 135.0);
        settle();
    }
};

} // namespace

TEST_F(MapRefreshRenderTest, WhatStaysOnScreenIsWhatAFullRepaintShows)
{
    struct Setting {
        int zoom;
        int rotation;
    };
    // Close up (scene units of 4 pixels), the starting zoom, the widest, and
    // a turned view, whose rectangles reach across the scene's axes.
    for (const Setting view : {Setting{100, 0}, Setting{30, 0}, Setting{0, 0}, Setting{60, 35}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << view.zoom << ", rotation " << view.rotation);
        zoomSliderOf(pageOf(*form))->setValue(view.zoom);
        rotateSliderOf(pageOf(*form))->setValue(view.rotation);
        graphicsView()->centerOn(QPointF(0, 0));
        // Two lasers, then one, then none: the scan of a vanished laser and
        // a scan cleaned without a new one leave nothing behind.
        const int lasers[] = {2, 2, 2, 1, 0, 2};
        for (int tick = 0; tick < 6; ++tick) {
            SCOPED_TRACE(tick);
            refresh(tick, lasers[tick]);
            const QImage painted = onScreen();
            ASSERT_FALSE(painted.isNull());
            const QImage whole = repaintedWhole(
                QStringLiteral("map_refresh_z%1_r%2_t%3").arg(view.zoom).arg(view.rotation).arg(tick));
            ASSERT_EQ(painted.size(), whole.size());
            EXPECT_EQ(staleOrMissing(painted, whole), 0);
        }
    }
}
