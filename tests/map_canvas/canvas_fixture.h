/*
 * Builders and probes that the canvas tests share. Free functions fill map and laser records from
 * a few numbers. Scene helpers pick drawn items out of a QGraphicsScene by their dynamic type, and
 * form helpers find the stacked page, its sliders and its reset button by object name, type or
 * orientation. Colour helpers blend and compare pixels. CanvasTest gives each test its own
 * JsonrpcServer and a MapDrawerForm built on it and shown at 420 by 420, both ready only once
 * SetUp has run.
 */
#pragma once

#include <map_canvas/chip.h>
#include <map_canvas/mapdrawerform.h>
#include <map_canvas/view.h>

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_client/records/laser.h>
#include <vehicle_client/records/map.h>

#include <QColor>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Small builders and probes shared by the canvas tests.
namespace canvas_test {

inline MapPos pos(double x, double y)
{
    MapPos p;
    p.x = x;
    p.y = y;
    return p;
}

// The class name "LocationMark" is what marks the point as a station; dir is stored as given, with
// no unit change.
inline AdvancedPoint station(const std::string& name, double x, double y, double dir)
{
    AdvancedPoint point;
    point.className = "LocationMark";
    point.instanceName = name;
    point.pos = pos(x, y);
    point.dir = dir;
    return point;
}

// The control points default to value-initialised MapPos, so a straight path needs only its two
// ends; only the pos parts of the start and end points are set.
inline AdvancedCurve curve(const std::string& className, MapPos start, MapPos end, MapPos c1 = {}, MapPos c2 = {})
{
    AdvancedCurve c;
    c.className = className;
    c.startPos.pos = start;
    c.endPos.pos = end;
    c.controlPos1 = c1;
    c.controlPos2 = c2;
    return c;
}

// Both values are stored unscaled, so any conversion from metres to scene units is left to the
// code under test.
inline BeamData beam(double angleRadians, double dist)
{
    BeamData b;
    b.angle = angleRadians;
    b.dist = dist;
    return b;
}

inline LaserData laserAt(double x, double y, double yaw, std::vector<BeamData> beams)
{
    LaserData laser;
    laser.install_info.x = x;
    laser.install_info.y = y;
    laser.install_info.yaw = yaw;
    laser.beams = std::move(beams);
    return laser;
}

// dynamic_cast counts subclasses of Item too, and Qt::AscendingOrder lists the matches from the
// bottom of the stacking order to the top.
template <class Item>
std::vector<Item*> itemsOf(const QGraphicsScene* scene)
{
    std::vector<Item*> found;
    for (QGraphicsItem* item : scene->items(Qt::AscendingOrder))
        if (auto* typed = dynamic_cast<Item*>(item)) found.push_back(typed);
    return found;
}

template <class Item>
Item* onlyItemOf(const QGraphicsScene* scene)
{
    const std::vector<Item*> found = itemsOf<Item>(scene);
    // Null both for no match and for more than one, so a duplicated item fails a test the same way
    // a missing one does.
    return found.size() == 1 ? found.front() : nullptr;
}

// The normal points drawn on `scene` (scene units), in no particular order.
inline std::vector<QPointF> chipPositions(const QGraphicsScene* scene)
{
    std::vector<QPointF> found;
    for (ChipTile* tile : itemsOf<ChipTile>(scene))
        for (const QPointF& point : tile->points()) found.push_back(point);
    return found;
}

// The page a drawn map is shown on, and its controls.
inline QStackedWidget* stackOf(MapDrawerForm& form)
{
    // Null when the form has no QStackedWidget with that object name.
    return form.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
}

// qobject_cast yields null when the current page is not a View.
inline View* pageOf(MapDrawerForm& form) { return qobject_cast<View*>(stackOf(form)->currentWidget()); }

inline QSlider* sliderOf(View* page, Qt::Orientation orientation)
{
    // Returns the first slider of that orientation in findChildren order.
    for (QSlider* slider : page->findChildren<QSlider*>())
        if (slider->orientation() == orientation) return slider;
    return nullptr;
}

// The two sliders are told apart by orientation alone.
inline QSlider* zoomSliderOf(View* page) { return sliderOf(page, Qt::Vertical); }
inline QSlider* rotateSliderOf(View* page) { return sliderOf(page, Qt::Horizontal); }
inline QToolButton* resetButtonOf(View* page) { return page->findChild<QToolButton*>(); }

// A colour drawn with alpha over an opaque background.
inline QColor over(const QColor& top, const QColor& below)
{
    // Blends each channel as top times alpha plus below times one minus alpha, rounding half up
    // through the +0.5 and truncation. For example, red (255, 0, 0) at alpha one half over white
    // gives green and blue of 0 × 0.5 + 255 × 0.5 + 0.5 = 128, so the result is (255, 128, 128).
    // The result is opaque.
    const double a = top.alphaF();
    auto mix = [a](int t, int b) { return static_cast<int>(t * a + b * (1 - a) + 0.5); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

inline ::testing::AssertionResult colourNear(const QColor& actual, const QColor& expected, int tolerance)
{
    // Only the single worst channel difference counts, and alpha is ignored.
    const int worst = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                                std::abs(actual.blue() - expected.blue())});
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    // The failure message prints both colours so a mismatch can be read without a debugger.
    return ::testing::AssertionFailure() << "pixel (" << actual.red() << ", " << actual.green() << ", " << actual.blue()
                                         << ") is not within " << tolerance << " of (" << expected.red() << ", "
                                         << expected.green() << ", " << expected.blue() << ")";
}

// A canvas with a real bridge, shown on the offscreen platform.
class CanvasTest : public ::testing::Test {
protected:
    // The form is shown so that it gets laid out and painted on the offscreen platform before the
    // test looks at its pages.
    void SetUp() override
    {
        bridge = std::make_shared<JsonrpcServer>(0);
        form = std::make_unique<MapDrawerForm>(bridge);
        form->resize(420, 420);
        form->show();
    }

    std::shared_ptr<JsonrpcServer> bridge;
    std::unique_ptr<MapDrawerForm> form;
};

} // namespace canvas_test
