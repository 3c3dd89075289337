#include "box_responder.h"
#include "panel_at_work.h"

#include <map_canvas/currentagv.h>
#include <map_canvas/laserdata.h>
#include <map_canvas/safepoint.h>
#include <vehicle_client/kivoagv_control.h>
#include <vehicle_client/kivoagv_task.h>
#include <vehicle_sim/simulator.h>

#include <httplib.h>

#include <QCheckBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QSignalSpy>

#include <cmath>
#include <string>
#include <vector>

// What the panel shows is what is in force: the safety search placing each
// scan with the pose read with it (against the simulated warehouse, whose
// walls are on the map and whose person is not), the safety settings a
// program set, old data marked on every page, and the map a load map brought.

namespace {

using namespace panel_test;
using nlohmann::json;

constexpr double kPi = 3.141592653589793;
// What a go-to-target sends for a limit that is not given.
constexpr double kNotGiven = -2147483648.0;

// Where the map refresh draws the safety ring, in map metres; nowhere while
// it is hidden.
std::optional<QPointF> ringShownAt(KivoAgvWidget& p)
{
    p.slot_refresh_map();
    QGraphicsView* view = Access::mapCanvas(p)->findChild<QGraphicsView*>();
    if (!view || !view->scene()) return std::nullopt;
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* ring = dynamic_cast<SafePoint*>(item); ring && ring->isVisible()) return ring->pos() / 200;
    return std::nullopt;
}

template <class Item>
Item* onlyOnMap(KivoAgvWidget& p)
{
    QGraphicsView* view = Access::mapCanvas(p)->findChild<QGraphicsView*>();
    if (!view || !view->scene()) return nullptr;
    std::vector<Item*> found;
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* typed = dynamic_cast<Item*>(item)) found.push_back(typed);
    return found.size() == 1 ? found.front() : nullptr;
}

// --- the safety search against the simulated warehouse ---

class PanelSafetySearch : public PanelTest {
protected:
    ~PanelSafetySearch() override { panel.reset(); }

    // Connected to a simulator of its own, with the map drawn and scans
    // coming; the test runs each refresh itself. Slow 2.5 m: the aisle's
    // walls are within it.
    KivoAgvWidget& connectedToSimulator()
    {
        sim::SimulatorOptions options;
        options.model.person = false;
        simulator = std::make_unique<sim::Simulator>(options);
        bridge->configSafeDetect(true, 1.5, 2.5);
        KivoAgvWidget& p = makePanel();
        p.updateIPAddress(QString::fromStdString(simulator->address()));
        p.click_pbn_connect();
        EXPECT_TRUE(waitConnectionSettled());
        EXPECT_TRUE(p.isAgvConnected());
        Access::dataTimer(p)->stop();
        Access::mapTimer(p)->stop();
        EXPECT_TRUE(waitUntil(
            [&] {
                p.slot_refresh_agv_data();
                return ui().cmb_relocate->count() == 9 && !Access::laser(p).lasers.empty();
            },
            15s))
            << "the warehouse's map and a scan";
        return p;
    }

    double simTime()
    {
        return simulator->withModel([](sim::VehicleModel& m) { return m.time(); });
    }
    // The simulator's clock when the panel's scan was taken, seconds.
    static double scanTime(const RobotStatusLaser& scan)
    {
        return scan.lasers.empty() ? -1 : std::stod(scan.lasers.front().header.data_nsec) / 1e9;
    }
    bool waitScanTakenSince(KivoAgvWidget& p, double since)
    {
        return waitUntil([&] { return scanTime(Access::laser(p)) >= since; });
    }

    struct Measured {
        double distance;
        QPointF at;
    };
    // One refresh for each new scan the panel reads, until `done` or the
    // limit: what each refresh measured.
    std::vector<Measured> refreshEachScan(KivoAgvWidget& p, const std::function<bool()>& done,
                                          std::chrono::seconds limit)
    {
        std::vector<Measured> measured;
        double last = scanTime(Access::laser(p));
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until) {
            if (!waitUntil([&] { return scanTime(Access::laser(p)) > last; }, 3s)) break;
            last = scanTime(Access::laser(p));
            p.slot_refresh_agv_data();
            measured.push_back({bridge->lastSafeDistance(), ringShownAt(p).value_or(QPointF())});
        }
        return measured;
    }

    std::unique_ptr<sim::Simulator> simulator;
};

// Driven along the aisle and the side aisle, with its turns, then turned on
// the spot at full angular speed: every refresh finds nothing, though the
// walls and shelves are within the slow distance all along.
TEST_F(PanelSafetySearch, MappedWallsAreNoObstacleWhileTheVehicleMoves)
{
    KivoAgvWidget& p = connectedToSimulator();
    const auto report = [](const std::vector<Measured>& measured) {
        std::string found;
        for (const Measured& m : measured)
            if (m.distance != 1000)
                found += " " + std::to_string(m.distance) + " at (" + std::to_string(m.at.x()) + ", " +
                         std::to_string(m.at.y()) + ")";
        return found;
    };

    ASSERT_EQ(bridge->getKivoagvTask()->robot_task_gotarget_req("LM4", kNotGiven, kNotGiven, kNotGiven, kNotGiven, ""),
              0);
    const std::vector<Measured> driving = refreshEachScan(
        p, [&] { return simulator->withModel([](sim::VehicleModel& m) { return m.taskState(); }) == 4; }, 30s);
    ASSERT_EQ(simulator->withModel([](sim::VehicleModel& m) { return m.taskState(); }), 4) << "at LM4";
    EXPECT_GT(driving.size(), 20u);
    EXPECT_EQ(report(driving), "");

    ASSERT_EQ(bridge->getKivoagvControl()->robot_control_motion_req(0, 0, sim::VehicleModel::kDefaultWSpeed), 0);
    const double turnFrom = simTime();
    const std::vector<Measured> turning = refreshEachScan(
        p, [&] { return simTime() > turnFrom + 2 * kPi / sim::VehicleModel::kDefaultWSpeed; }, 30s);
    bridge->getKivoagvControl()->robot_control_stop_req();
    EXPECT_GT(turning.size(), 20u);
    EXPECT_EQ(report(turning), "");
}

// A person appears 1.5 m ahead of the vehicle standing, driving or turning
// at full angular speed: the first refresh after a scan that sees them
// finds them, and the ring stands at them.
TEST_F(PanelSafetySearch, APersonAheadIsFoundAtOnceWhereTheyStand)
{
    struct Motion {
        const char* name;
        double vx;
        double w;
    };
    for (const Motion& c : {Motion{"standing", 0, 0}, Motion{"driving", 0.3, 0},
                            Motion{"turning", 0, sim::VehicleModel::kDefaultWSpeed}}) {
        SCOPED_TRACE(c.name);
        KivoAgvWidget& p = connectedToSimulator();
        if (c.vx != 0 || c.w != 0) {
            ASSERT_EQ(bridge->getKivoagvControl()->robot_control_motion_req(c.vx, 0, c.w), 0);
            const double from = simTime();
            ASSERT_TRUE(waitUntil([&] { return simTime() > from + 0.3; }));
        }
        p.slot_refresh_agv_data();
        EXPECT_EQ(bridge->lastSafeDistance(), 1000) << "nobody yet";

        double placedAt = 0;
        sim::Point person;
        simulator->withModel([&](sim::VehicleModel& m) {
            const sim::VehicleModel::Pose pose = m.pose();
            person = {pose.x + 1.5 * std::cos(pose.angle), pose.y + 1.5 * std::sin(pose.angle)};
            m.holdPersonAt(person);
            placedAt = m.time();
        });
        ASSERT_TRUE(waitScanTakenSince(p, placedAt));
        p.slot_refresh_agv_data();

        const double distance = bridge->lastSafeDistance();
        EXPECT_GT(distance, 0.9);
        EXPECT_LT(distance, 1.6);
        const std::optional<QPointF> ring = ringShownAt(p);
        ASSERT_TRUE(ring.has_value()) << "the ring shows";
        // On the person's outline, within a few centimetres of sensor noise.
        const double fromPerson = std::hypot(ring->x() - person.x, ring->y() - person.y);
        EXPECT_NEAR(fromPerson, sim::VehicleModel::kPersonRadius, 0.1)
            << "ring at (" << ring->x() << ", " << ring->y() << "), person at (" << person.x << ", " << person.y << ")";
        bridge->getKivoagvControl()->robot_control_stop_req();
        panel.reset();
        simulator.reset();
    }
}

// --- against the fake controller ---

class PanelInForce : public PanelAtWork {
protected:
    KivoAgvWidget& panelWithMap()
    {
        KivoAgvWidget& p = connectedPanel();
        EXPECT_TRUE(waitCycles(1));
        p.slot_refresh_agv_data();
        EXPECT_TRUE(waitMapRequests());
        EXPECT_TRUE(waitMapShown());
        EXPECT_TRUE(waitScanRead());
        return p;
    }
};

// A program's Safe Detect line reaches the bridge over JSON-RPC, as a robot
// program sends it: the next refresh shows its switch and distances, and
// the installation hears nothing of it.
TEST_F(PanelInForce, AdvancedSetupShowsTheSafetySettingsOfAProgram)
{
    KivoAgvWidget& p = connectedPanel();
    // The installation's, as the view pushes them.
    p.updateSafeDetect(false);
    p.updateStopDistance(1.5);
    p.updateSlowDistance(2.5);
    QSignalSpy switched(&p, &KivoAgvWidget::setSafeDectect);
    QSignalSpy stop(&p, &KivoAgvWidget::setStopDistance);
    QSignalSpy slow(&p, &KivoAgvWidget::setSlowDistance);

    httplib::Client http("127.0.0.1", bridge->getServicePort());
    const auto reply = http.Post(
        "/jsonrpc", R"({"jsonrpc":"2.0","method":"configSafeDetect","params":["true","0.8","1.6"],"id":1})",
        "application/json");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    ASSERT_TRUE(bridge->getSafetyDetect());

    p.slot_refresh_agv_data();
    EXPECT_TRUE(ui().chk_safeDetect->isChecked());
    EXPECT_EQ(ui().le_stop_dist->text(), "0.80");
    EXPECT_EQ(ui().le_slow_dist->text(), "1.60");

    // Shown in the host's unit, and back off.
    p.updateUnitType(1);
    bridge->configSafeDetect(false, 0.9144, 1.8288);
    p.slot_refresh_agv_data();
    EXPECT_FALSE(ui().chk_safeDetect->isChecked());
    EXPECT_EQ(ui().le_stop_dist->text(), "1.00");
    EXPECT_EQ(ui().le_slow_dist->text(), "2.00");

    EXPECT_EQ(switched.count(), 0);
    EXPECT_EQ(stop.count(), 0);
    EXPECT_EQ(slow.count(), 0);
}

// Whether the rendered panel shows the old-data banner: a band of its colour
// across the top of the panel, above the page.
bool bannerShown(KivoAgvWidget& p)
{
    const QImage image = p.grab().toImage();
    int bannerRows = 0;
    for (int y = 0; y < image.height() / 4; ++y) {
        int inColour = 0;
        for (int x = 0; x < image.width(); ++x) inColour += image.pixelColor(x, y) == QColor(255, 200, 0);
        bannerRows += inColour > image.width() / 2;
    }
    return bannerRows >= 10;
}

// The records stop coming (the controller stopped): once the newest is over
// 2 s old, the refresh marks every page, whichever is shown, and the map's
// marker and scan; the first refresh after a new record takes it all away.
TEST_F(PanelInForce, OldDataIsMarkedOnEveryPage)
{
    KivoAgvWidget& p = panelWithMap();
    p.resize(907, 633);
    p.show();
    const auto pages = [&](bool marked) {
        std::vector<int> wrong;
        for (int page = 0; page < ui().tbw_agv->count(); ++page) {
            ui().tbw_agv->setCurrentIndex(page);
            if (bannerShown(p) != marked) wrong.push_back(page);
        }
        return wrong;
    };

    push({{"x", 2}, {"y", 2}});
    const auto pushed = std::chrono::steady_clock::now();
    p.slot_refresh_agv_data();
    p.slot_refresh_map();
    EXPECT_EQ(pages(false), std::vector<int>{}) << "pages marked while the data is new";
    ASSERT_NE(onlyOnMap<CurrentAGV>(p), nullptr);
    EXPECT_FALSE(onlyOnMap<CurrentAGV>(p)->isOld());

    // Old by the status bar's rule: the refresh after 2 s, at most 2.5 s
    // after the last record with the 500 ms refresh.
    ASSERT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() - pushed > 2100ms; }));
    p.slot_refresh_agv_data();
    p.slot_refresh_map();
    EXPECT_EQ(pages(true), std::vector<int>{}) << "pages not marked";
    EXPECT_TRUE(shown("lbl_old_data").startsWith("No data from the vehicle for "))
        << shown("lbl_old_data").toStdString();
    EXPECT_TRUE(onlyOnMap<CurrentAGV>(p)->isOld());
    ASSERT_NE(onlyOnMap<LaserDataItem>(p), nullptr);
    EXPECT_TRUE(onlyOnMap<LaserDataItem>(p)->isOld());

    push({{"x", 2.5}, {"y", 2}});
    p.slot_refresh_agv_data();
    EXPECT_EQ(pages(false), std::vector<int>{}) << "pages still marked after new data";
    EXPECT_FALSE(onlyOnMap<CurrentAGV>(p)->isOld());
    EXPECT_FALSE(onlyOnMap<LaserDataItem>(p)->isOld());

    ui().pbn_connect->click();
    EXPECT_EQ(shown("lbl_old_data"), "No data from the vehicle") << "disconnected";
    ui().tbw_agv->setCurrentIndex(0);
    EXPECT_TRUE(bannerShown(p));
}

// The status bar's navigation state is the one the refresh read.
TEST_F(PanelInForce, StatusBarShowsTheNavigationState)
{
    NavigationScript navigation(controller);
    KivoAgvWidget& p = connectedPanel();
    for (const auto& [state, name] :
         {std::pair{NavigationScript::Running, "RUNNING"}, std::pair{NavigationScript::Completed, "COMPLETED"}}) {
        navigation.set(state);
        ASSERT_TRUE(waitUntil([&] {
            p.slot_refresh_agv_data();
            return shown("lbl_navigation_status") == name;
        }));
        EXPECT_EQ(shown("lbl_navi_status"), name);
    }
}

// A load map the vehicle accepts brings its map as a connect does: the
// list, then the download of that map, drawn, with its grid. A refused one
// (a positive or a negative code) leaves the map and the label as they were.
TEST_F(PanelInForce, LoadMapAcceptedBringsTheNewMap)
{
    // 20 m by 5 m, 200 x 50 cells: another grid than the hall's 100 x 100.
    const char* const yard = R"({
      "header": {"mapName": "yard", "minPos": {"x": 0, "y": 0}, "maxPos": {"x": 20, "y": 5}},
      "normalPosList": [{"x": 10.05, "y": 2.05}],
      "advancedPointList": [{"className": "LocationMark", "instanceName": "Y1", "pos": {"x": 1, "y": 1}, "dir": 0}]
    })";
    struct Answer {
        const char* name;
        const char* reply;
        bool accepted;
    };
    for (const Answer& c : {Answer{"refused, positive code", R"({"ret_code":40000})", false},
                            Answer{"refused, negative code", R"({"ret_code":-1})", false},
                            Answer{"accepted", R"({"ret_code":0})", true}}) {
        SCOPED_TRACE(c.name);
        controller.reply(type::kDownloadMap, kHallMap);
        controller.reply(type::kMapList, R"({"current_map":"hall","maps":["Hall","hall","yard"],"ret_code":0})");
        BoxResponder responder(QMessageBox::Ok);
        KivoAgvWidget& p = panelWithMap();
        ASSERT_EQ(Access::grid(p).size(), 100u);
        controller.clearReceived();
        controller.reply(type::kLoadMap, c.reply);
        controller.reply(type::kDownloadMap, yard);
        controller.reply(type::kMapList, R"({"current_map":"yard","maps":["Hall","hall","yard"],"ret_code":0})");

        ui().cmb_maplist->setCurrentIndex(ui().cmb_maplist->findText("yard"));
        ui().pbn_loadmap->click();
        ASSERT_TRUE(waitUntil([&] { return count(fake::kControlPort, type::kLoadMap) == 1; }));
        if (c.accepted) {
            ASSERT_TRUE(waitUntil([&] { return count(fake::kConfigPort, type::kDownloadMap) == 1; }));
            ASSERT_TRUE(waitMapRequests());
            EXPECT_NE(bodies(fake::kConfigPort, type::kDownloadMap)[0].find("\"yard\""), std::string::npos);
            ASSERT_EQ(Access::grid(p).size(), 50u);
            EXPECT_EQ(Access::grid(p).front().size(), 200u);
            EXPECT_NE(Access::grid(p)[20][100], 0) << "the yard's point";
            EXPECT_EQ(ui().cmb_relocate->count(), 1);
            EXPECT_EQ(ui().cmb_relocate->itemText(0), "Y1");
            EXPECT_EQ(shown("lbl_agv_current_map"), "yard");
        } else {
            ASSERT_TRUE(waitUntil([&] { return !responder.opened().empty(); }));
            ASSERT_TRUE(waitMapRequests());
            ASSERT_TRUE(waitCycles(3));
            EXPECT_EQ(shown("lbl_agv_current_map"), "hall");
            EXPECT_EQ(count(fake::kConfigPort, type::kDownloadMap), 0u);
            EXPECT_EQ(Access::grid(p).size(), 100u);
        }
        ASSERT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
        panel.reset();
    }
}

} // namespace
