#include "box_responder.h"
#include "gap_probe.h"
#include "panel_at_work.h"

#include <map_canvas/chip.h>
#include <map_canvas/currentagv.h>
#include <map_canvas/safepoint.h>

#include <QGraphicsScene>

// The map list, the download and the load map run off the GUI thread: the
// GUI thread goes on while the vehicle keeps a map request waiting, the
// first map is tried again until it comes, and a result that comes after a
// connect or disconnect is not applied to the connection after it.

namespace {

using namespace panel_test;
using Clock = std::chrono::steady_clock;

// The hall with its wall moved to x = 7.05, under another name.
const char* const kYardMap = R"({
  "header": {"mapName": "yard", "minPos": {"x": 0, "y": 0}, "maxPos": {"x": 10, "y": 10}, "resolution": 0.1},
  "normalPosList": [{"x": 7.05, "y": 1.05}],
  "advancedPointList": [{"className": "LocationMark", "instanceName": "Y1", "pos": {"x": 1, "y": 1}, "dir": 0}]
})";

template <class Item>
Item* onlyItemOf(QGraphicsScene* scene)
{
    Item* found = nullptr;
    if (!scene) return nullptr;
    for (QGraphicsItem* item : scene->items())
        if (auto* typed = dynamic_cast<Item*>(item)) {
            if (found) return nullptr;
            found = typed;
        }
    return found;
}

class PanelMap : public PanelAtWork {
protected:
    MapDrawerForm& canvas() { return *Access::mapCanvas(*panel); }
    QGraphicsScene* shownScene()
    {
        QGraphicsView* view = canvas().findChild<QGraphicsView*>();
        return view ? view->scene() : nullptr;
    }
    // Chips drawn at the map position (x, y).
    int chipsAt(double x, double y)
    {
        int found = 0;
        if (QGraphicsScene* scene = shownScene())
            for (QGraphicsItem* item : scene->items(QPointF(x * 200, y * 200)))
                if (auto* tile = dynamic_cast<ChipTile*>(item))
                    for (const QPointF& point : tile->points())
                        found += ChipTile::chipBounds(point).contains(QPointF(x * 200, y * 200));
        return found;
    }
    QStringList items(QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
        return list;
    }
};

// The map list or the download answered only after 2 s (the fixture's
// request limit is 3 s, the product's 10 s): a 20 ms timer on the GUI thread
// is never held anywhere near that long (the stall's own goal is measured in
// bench/, not here, where a loaded machine sets the pace), the buttons that would start another request
// are disabled, and then the map arrives and is drawn.
TEST_F(PanelMap, ARequestTheVehicleKeepsWaitingDoesNotHoldTheGuiThread)
{
    const auto late = [](std::uint16_t type, const std::string& body) {
        return std::vector<fake::Send>{fake::pause(2s), fake::frame(vehicle_api::replyType(type), body)};
    };
    for (const std::uint16_t waiting : {type::kMapList, type::kDownloadMap}) {
        SCOPED_TRACE(waiting);
        controller.reply(type::kMapList, R"({"current_map":"hall","maps":["hall","yard"],"ret_code":0})");
        controller.reply(type::kDownloadMap, kHallMap);
        controller.on(waiting, late(waiting, waiting == type::kMapList
                                                 ? R"({"current_map":"hall","maps":["hall","yard"],"ret_code":0})"
                                                 : kHallMap));
        KivoAgvWidget& p = connectedPanel();
        controller.clearReceived();
        p.show();
        ui().tbw_agv->setCurrentIndex(2);
        Access::dataTimer(p)->start(500);
        Access::mapTimer(p)->start(500);
        GapProbe probe(20ms);

        ASSERT_TRUE(waitUntil(
            [&] { return count(waiting == type::kMapList ? fake::kStatusPort : fake::kConfigPort, waiting) == 1; }));
        EXPECT_FALSE(ui().pbn_download_map->isEnabled());
        ui().pbn_download_map->click();
        ui().pbn_refresh_map->click();
        ASSERT_TRUE(waitUntil([&] { return chipsAt(5.05, 2.05) > 0; }, 5s));

        EXPECT_LT(probe.longest(), kNeverHeldFor) << "on the clock: " << probe.longestOnClock().count() << " ms";
        EXPECT_EQ(count(fake::kStatusPort, type::kMapList), 1u);
        EXPECT_EQ(count(fake::kConfigPort, type::kDownloadMap), 1u);
        EXPECT_EQ(items(ui().cmb_maplist), QStringList({"hall", "yard"}));
        EXPECT_EQ(items(ui().cmb_relocate), QStringList({"LM1", "LM2", "CP3"}));
        EXPECT_TRUE(waitMapRequests());
        EXPECT_TRUE(ui().pbn_download_map->isEnabled());
        panel.reset();
    }
}

// A first download that the vehicle refuses is tried again 5 s later, not
// sooner; the map that then comes starts the laser requests.
TEST_F(PanelMap, AFirstDownloadRefusedIsTriedAgain)
{
    DebugCapture debug;
    controller.reply(type::kDownloadMap, R"({"ret_code":-1})");
    KivoAgvWidget& p = connectedPanel();
    Access::dataTimer(p)->start(500);
    ASSERT_TRUE(waitUntil([&] { return count(fake::kConfigPort, type::kDownloadMap) == 1; }));
    const auto first = Clock::now();
    controller.reply(type::kDownloadMap, kHallMap);
    ASSERT_TRUE(waitUntil([&] { return contains(debug.lines(), "Downloadmap failed!"); }));
    ASSERT_TRUE(waitCycles(1));
    EXPECT_EQ(count(fake::kStatusPort, type::kLaser), 0u) << "no map, no scan";

    ASSERT_TRUE(waitUntil([&] { return count(fake::kConfigPort, type::kDownloadMap) == 2; }, 8s));
    EXPECT_GE(Clock::now() - first, 4900ms);
    ASSERT_TRUE(waitUntil([&] { return count(fake::kStatusPort, type::kLaser) > 0; }));
    EXPECT_EQ(items(ui().cmb_relocate), QStringList({"LM1", "LM2", "CP3"}));
    EXPECT_TRUE(waitUntil([&] { return chipsAt(5.05, 2.05) > 0; }));
    EXPECT_EQ(count(fake::kStatusPort, type::kMapList), 2u) << "the list is refreshed with each try";

    // Once one has come, no more.
    const auto since = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return Clock::now() - since > 600ms; }));
    EXPECT_EQ(count(fake::kConfigPort, type::kDownloadMap), 2u);
}

// The 5 s between tries belong to one connection: a new one downloads its
// first map at its first refresh, however soon after a refused try.
TEST_F(PanelMap, ANewConnectionTriesItsFirstMapAtOnce)
{
    DebugCapture debug;
    controller.reply(type::kDownloadMap, R"({"ret_code":-1})");
    KivoAgvWidget& p = connectedPanel();
    ASSERT_TRUE(waitCycles(1)); // the map's name read
    p.slot_refresh_agv_data();
    ASSERT_TRUE(waitUntil([&] { return contains(debug.lines(), "Downloadmap failed!"); }));
    ASSERT_TRUE(waitMapRequests());
    ASSERT_EQ(count(fake::kConfigPort, type::kDownloadMap), 1u);
    controller.reply(type::kDownloadMap, kHallMap);

    ui().pbn_connect->click();
    ASSERT_TRUE(waitConnectionSettled());
    ui().pbn_connect->click();
    ASSERT_TRUE(waitConnectionSettled());
    ASSERT_TRUE(p.isAgvConnected());
    ASSERT_TRUE(waitCycles(1));
    p.slot_refresh_agv_data();
    ASSERT_TRUE(waitMapRequests());
    EXPECT_EQ(count(fake::kConfigPort, type::kDownloadMap), 2u) << "held to the last connection's 5 s";
    EXPECT_TRUE(waitUntil([&] { return chipsAt(5.05, 2.05) > 0; }));
}

// A download under way when the operator disconnects, or disconnects and
// connects again, ends after it: its map belongs to the connection before
// and is not applied. The next connection brings its own map.
TEST_F(PanelMap, AMapFromBeforeAConnectOrDisconnectIsNotApplied)
{
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "disconnect and connect" : "disconnect");
        controller.reply(type::kDownloadMap, kHallMap);
        controller.on(type::kDownloadMap,
                      {fake::pause(600ms), fake::frame(vehicle_api::replyType(type::kDownloadMap), kHallMap)});
        KivoAgvWidget& p = connectedPanel();
        ASSERT_TRUE(waitCycles(1));
        const std::size_t downloads = count(fake::kConfigPort, type::kDownloadMap);
        ui().pbn_download_map->click();
        ASSERT_TRUE(waitUntil([&] { return count(fake::kConfigPort, type::kDownloadMap) == downloads + 1; }));
        controller.reply(type::kDownloadMap, kYardMap);

        ui().pbn_connect->click();
        ASSERT_TRUE(waitConnectionSettled());
        if (reconnect) {
            ui().pbn_connect->click();
            ASSERT_TRUE(waitConnectionSettled());
            ASSERT_TRUE(p.isAgvConnected());
            Access::dataTimer(p)->stop();
        }
        ASSERT_TRUE(waitMapRequests()) << "the download has ended";

        EXPECT_EQ(ui().cmb_relocate->count(), 0);
        EXPECT_EQ(ui().cmb_advanced_point->count(), 0);
        EXPECT_EQ(chipsAt(5.05, 2.05), 0);
        if (reconnect) {
            ASSERT_TRUE(waitCycles(2));
        }
        EXPECT_EQ(count(fake::kStatusPort, type::kLaser), 0u) << "no map, no scan";
        EXPECT_EQ(Access::mapTimer(p)->isActive(), reconnect) << "as the connect or disconnect left it";
        if (reconnect) {
            Access::mapTimer(p)->stop();
            p.slot_refresh_agv_data();
            ASSERT_TRUE(waitMapRequests());
            EXPECT_EQ(items(ui().cmb_relocate), QStringList({"Y1"}));
            EXPECT_TRUE(waitUntil([&] { return chipsAt(7.05, 1.05) > 0; }));
        }
        panel.reset();
    }
}

// The map refresh places the vehicle marker at the location record's pose
// and the safety ring at the nearest obstacle, which the measurement finds
// from the location read with the scan, not from the push record: the two
// records disagree here.
TEST_F(PanelMap, MarkerAndRingFollowTheLocationReadWithTheScan)
{
    bridge->setSlowDist(1.5);
    controller.reply(type::kLocation, R"({"x":2,"y":2,"angle":0,"confidence":0.9,"ret_code":0})");
    KivoAgvWidget& p = connectedPanel();
    ASSERT_TRUE(waitCycles(1));
    push({{"x", 6}, {"y", 1}, {"angle", 1.5707963267948966}});
    p.slot_refresh_agv_data();
    ASSERT_TRUE(waitMapRequests());
    ASSERT_TRUE(waitMapShown());
    ASSERT_TRUE(waitScanRead());
    p.slot_refresh_agv_data();
    ASSERT_DOUBLE_EQ(bridge->lastSafeDistance(), 1);

    p.slot_refresh_map();

    CurrentAGV* marker = onlyItemOf<CurrentAGV>(shownScene());
    SafePoint* ring = onlyItemOf<SafePoint>(shownScene());
    ASSERT_TRUE(marker && ring);
    EXPECT_EQ(marker->pos(), QPointF(400, 400));
    EXPECT_DOUBLE_EQ(marker->rotation(), 0);
    // The beam 1 m ahead of the located pose (2, 2) facing +x; from the
    // pushed one (6, 1) facing +y it would be (6, 2).
    EXPECT_NEAR(ring->pos().x(), 600, 1e-9);
    EXPECT_NEAR(ring->pos().y(), 400, 1e-9);
    EXPECT_DOUBLE_EQ(ring->minDist(), 1);
}

} // namespace
