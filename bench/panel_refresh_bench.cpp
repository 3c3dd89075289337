// One data refresh of the operator panel against 1% of the 500 ms refresh
// period: first its widget-free share (the texts of a full push record, four
// alarm lists of 25 entries, every list's count changed so each line enters a
// 10,000-line history, and what the log view takes in of it) and the log
// view rebuilt whole with one setPlainText; then the whole panel: a data
// refresh with a full push record from the push listener and the 10,000-line
// history shown (steady, and with every list's count changed, the latter run
// by turns with its floor), and a map refresh with a 2 x 541-beam scan on a
// 100,000-point map, each with the layout and paint that follow it. The map
// refresh runs with a spiky scan (every beam at a random distance, the worst
// case for the outline) and with a room-shaped one (walls around the vehicle,
// some beams cut short).
#include "logic/panel_status.h"
#include "panel/kivoagvwidget.h"

#include "fake_controller.h"
#include "support/paint_counter.h"
#include "support/panel_environment.h"
#include "support/ratios.h"
#include "support/synthetic_scan.h"

#include <map_canvas/mapdrawerform.h>
#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/vehicle_api.h>
#include <view_prefs/user_settings.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBrowser>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace panel_status;

constexpr int kAlarmsPerList = 25;
constexpr int kRepetitions = 7;
constexpr int kMapPoints = 100000;

RobotPushData fullPush(int alarmsPerList)
{
    RobotPushData push;
    push.x = 12.3456;
    push.y = -4.5678;
    push.angle = 1.2345;
    push.current_station = "LM12";
    push.current_map = "factory-hall-2";
    push.vehicle_id = "KV-300-01";
    push.battery_level = 0.87;
    for (int i = 0; i < 9; ++i) push.DI.push_back(DigitalIOStatus{i, "normal", i % 2 == 0, true});
    for (int i = 0; i < 10; ++i) push.DO.push_back(DigitalIOStatus{i, "normal", i % 3 == 0, true});
    for (auto* list : {&push.fatals, &push.errors, &push.warnings, &push.notices})
        for (int i = 0; i < alarmsPerList; ++i)
            list->push_back(Alarm{50000 + i, i, "Laser 1 is not connected to the controller " + std::to_string(i)});
    return push;
}

QStringList fullHistory()
{
    QStringList history;
    const QString stamp = alarmStamp(QDateTime::currentDateTime());
    const Alarm alarm{54013, 3, "Laser 1 is not connected to the controller"};
    for (int i = 0; i < kHistoryLimit; ++i) history.append(alarmLine(AlarmLevel::Error, alarm, stamp));
    return history;
}

// Not a measurement: 1% of the refresh period, as the floor of the ratios.
void BM_RefreshBudget(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(0.005);
}

void BM_RefreshTexts(benchmark::State& state)
{
    // Alternating counts: every line of every list enters the history again.
    const RobotPushData records[2] = {fullPush(kAlarmsPerList), fullPush(kAlarmsPerList - 1)};
    RobotStatusBlock block;
    block.blocked = block.slowed = true;
    QStringList current;
    QStringList history = fullHistory();
    int tick = 0;
    for (auto _ : state) {
        const RobotPushData& push = records[tick % 2];
        const RobotPushData& previous = records[(tick + 1) % 2];
        ++tick;
        benchmark::DoNotOptimize(pushTexts(push));
        benchmark::DoNotOptimize(blockState(block));
        benchmark::DoNotOptimize(blockDetails(block));
        benchmark::DoNotOptimize(ioLook(push));
        const QStringList shown = history;
        const int appended = updateAlarmLog(push, previous, alarmStamp(QDateTime::currentDateTime()), current, history);
        benchmark::DoNotOptimize(logViewEdit(shown, history, appended));
        benchmark::DoNotOptimize(confidenceStyle(0.75));
        benchmark::DoNotOptimize(statusBarPicture(QPointF(300, 600), push.battery_level, 1000, 1.5, 0.5));
    }
}

void BM_LogViewRebuild(benchmark::State& state)
{
    const QString text = logText(fullHistory());
    QTextBrowser view;
    view.resize(800, 400);
    view.show();
    for (auto _ : state) {
        view.setPlainText(text);
        QApplication::processEvents();
    }
}

// The push record of fullPush as the controller sends it.
std::string fullPushFrame(int alarmsPerList)
{
    const RobotPushData push = fullPush(alarmsPerList);
    nlohmann::json frame = {{"x", push.x},
                            {"y", push.y},
                            {"angle", push.angle},
                            {"current_station", push.current_station},
                            {"current_map", push.current_map},
                            {"vehicle_id", push.vehicle_id},
                            {"battery_level", push.battery_level}};
    for (const char* key : {"DI", "DO"}) {
        const std::vector<DigitalIOStatus>& list = std::string(key) == "DI" ? push.DI : push.DO;
        for (const DigitalIOStatus& io : list)
            frame[key].push_back({{"id", io.id}, {"source", io.source}, {"status", io.status}, {"valid", io.valid}});
    }
    const std::pair<const char*, const std::vector<Alarm>*> lists[] = {
        {"fatals", &push.fatals}, {"errors", &push.errors}, {"warnings", &push.warnings}, {"notices", &push.notices}};
    for (const auto& [key, alarms] : lists)
        for (const Alarm& alarm : *alarms)
            frame[key].push_back({{"code", alarm.code}, {"times", alarm.times}, {"desc", alarm.desc}});
    return frame.dump();
}

// Straight walls of points 5 cm apart on a square map sized to the count.
AgvMapDataType wallMap(int points)
{
    std::mt19937 random(11);
    const double side = std::sqrt(static_cast<double>(points)) * 0.3;
    std::uniform_real_distribution<double> where(0, side);
    AgvMapDataType map;
    map.header.minPos = MapPos{0, 0};
    map.header.maxPos = MapPos{side, side};
    map.normalPosList.reserve(static_cast<std::size_t>(points));
    for (int wall = 0; static_cast<int>(map.normalPosList.size()) < points; ++wall) {
        const MapPos start{where(random), where(random)};
        for (int i = 0; i < 200 && static_cast<int>(map.normalPosList.size()) < points; ++i)
            map.normalPosList.push_back(wall % 2 ? MapPos{start.x + i * 0.05, start.y}
                                                 : MapPos{start.x, start.y + i * 0.05});
    }
    for (int i = 0; i < points / 500; ++i) {
        AdvancedPoint point;
        point.className = "LocationMark";
        point.instanceName = "LM" + std::to_string(i + 1);
        point.pos = MapPos{where(random), where(random)};
        map.advancedPointList.push_back(point);
    }
    return map;
}

// Echoes 0.3 to 12 m away, every beam at a random distance.
RobotStatusLaser spikyScan(int seed = 5)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_real_distribution<double> range(0.3, 12);
    return bench_support::twoLaserScan([&](double, double) { return range(random); });
}

RobotStatusLaser roomScan(int seed)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    return bench_support::twoLaserScan(bench_support::RoomEchoes(random));
}

} // namespace

// What the benchmark sets up inside the panel: the map drawn and rasterised as
// a download leaves it, the scan the polling thread would have stored, the
// history of a long session.
struct KivoAgvWidgetTestAccess {
    static void prepare(KivoAgvWidget& panel, const AgvMapDataType& map, const RobotStatusLaser& scan,
                        const RobotStatusLocation& location, const QStringList& history)
    {
        panel.mapHolder = map;
        panel.mapCanvas->cleanLaserData();
        panel.mapCanvas->drawMap(map);
        panel.rasterizeNormalPoints(Settings::getResolution(), panel.mapGrid);
        panel.mapReady = true;
        panel.mapRefreshPending = false;
        panel.agvConnected = true;
        panel.laserHolder = safety_detection::PosedScan{scan, {location.x, location.y, location.angle}};
        panel.locationHolder = location;
        panel.historyLog = history;
    }
    static void setPreviousPush(KivoAgvWidget& panel, const RobotPushData& push) { panel.prevPush = push; }
    static void setScan(KivoAgvWidget& panel, const RobotStatusLaser& scan)
    {
        safety_detection::PosedScan posed = panel.laserHolder;
        posed.scan = scan;
        panel.laserHolder = posed;
    }
};

namespace {

using Access = KivoAgvWidgetTestAccess;

// The panel's map canvas, its only one.
MapDrawerForm& canvas(KivoAgvWidget& panel) { return *panel.findChild<MapDrawerForm*>(); }

using bench_support::PaintCounter;

// A shown panel whose push listener holds a full record from a fake
// controller on loopback, with a 100,000-point map, a 2 x 541-beam scan from
// the middle of it, and a 10,000-line history selected in the log view.
struct WorkingPanel {
    fake::FakeController controller{{fake::kPushPort}};
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
    std::unique_ptr<KivoAgvWidget> panel;
    AgvMapDataType map = wallMap(kMapPoints);

    WorkingPanel()
    {
        bridge->setSlowDist(1.5);
        bridge->setStopDist(0.5);
        KivoagvPush* push = bridge->getKivoagvPush();
        push->connect(controller.address());
        controller.waitOpenConnections(fake::kPushPort, 1);
        controller.send(fake::kPushPort, {fake::frame(vehicle_api::push::kFrame, fullPushFrame(kAlarmsPerList))});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (push->getRobotPushData().notices.size() != kAlarmsPerList && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        panel = std::make_unique<KivoAgvWidget>(bridge, nullptr);
        panel->resize(907, 633);
        panel->show();
        RobotStatusLocation location;
        location.x = (map.header.minPos.x + map.header.maxPos.x) / 2;
        location.y = (map.header.minPos.y + map.header.maxPos.y) / 2;
        location.confidence = 0.9;
        Access::prepare(*panel, map, spikyScan(), location, fullHistory());
        panel->findChild<QRadioButton*>(QStringLiteral("rdo_history_log"))->setChecked(true);
        // The first refresh lays the history out once.
        panel->slot_refresh_agv_data();
        QApplication::processEvents();
    }
    ~WorkingPanel()
    {
        panel.reset();
        QApplication::processEvents();
    }
};

// Made by the first benchmark that needs it; gone before the application.
std::unique_ptr<WorkingPanel> working;

WorkingPanel& workingPanel()
{
    if (!working) working = std::make_unique<WorkingPanel>();
    return *working;
}

void BM_PanelDataRefresh(benchmark::State& state)
{
    KivoAgvWidget& panel = *workingPanel().panel;
    panel.findChild<QTabWidget*>(QStringLiteral("tbw_agv"))->setCurrentIndex(3);
    for (auto _ : state) {
        panel.slot_refresh_agv_data();
        QApplication::processEvents();
    }
}

// Every list's count changed since the last refresh: 100 lines enter the
// full history, its 100 oldest leave, and the view takes in the change.
// Timed by hand (the floor it alternates with is a manual time).
void BM_PanelDataRefreshHistoryGrows(benchmark::State& state)
{
    KivoAgvWidget& panel = *workingPanel().panel;
    panel.findChild<QTabWidget*>(QStringLiteral("tbw_agv"))->setCurrentIndex(3);
    const RobotPushData fewer = fullPush(kAlarmsPerList - 1);
    for (auto _ : state) {
        Access::setPreviousPush(panel, fewer);
        const auto start = std::chrono::steady_clock::now();
        panel.slot_refresh_agv_data();
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// One map refresh with the map page shown, until the canvas has repainted.
// The polling thread stores a new scan before each refresh: here one of
// eight, each refresh showing another.
void mapRefresh(benchmark::State& state, const std::vector<RobotStatusLaser>& scans)
{
    KivoAgvWidget& panel = *workingPanel().panel;
    panel.findChild<QTabWidget*>(QStringLiteral("tbw_agv"))->setCurrentIndex(2);
    QWidget* viewport = canvas(panel).findChild<QGraphicsView*>()->viewport();
    viewport->repaint(); // builds the scene's index
    PaintCounter counter;
    viewport->installEventFilter(&counter);
    std::size_t tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Access::setScan(panel, scans[tick++ % scans.size()]);
        state.ResumeTiming();
        const int paintsBefore = counter.paints;
        panel.slot_refresh_map();
        for (int spin = 0; spin < 100 && counter.paints == paintsBefore; ++spin) QApplication::processEvents();
        if (counter.paints == paintsBefore) state.SkipWithError("the refresh caused no repaint");
    }
    viewport->removeEventFilter(&counter);
}

void BM_PanelMapRefresh(benchmark::State& state)
{
    static const std::vector<RobotStatusLaser> scans = [] {
        std::vector<RobotStatusLaser> all;
        for (int i = 0; i < 8; ++i) all.push_back(spikyScan(i));
        return all;
    }();
    mapRefresh(state, scans);
}

void BM_PanelMapRefreshRoomScan(benchmark::State& state)
{
    static const std::vector<RobotStatusLaser> scans = [] {
        std::vector<RobotStatusLaser> all;
        for (int i = 0; i < 8; ++i) all.push_back(roomScan(i));
        return all;
    }();
    mapRefresh(state, scans);
}

// The refresh's own share: the canvas told of the pose, the ring and the new
// scan, without the repaint that follows.
void BM_PanelMapRefreshWithoutRepaint(benchmark::State& state)
{
    KivoAgvWidget& panel = *workingPanel().panel;
    panel.findChild<QTabWidget*>(QStringLiteral("tbw_agv"))->setCurrentIndex(2);
    for (auto _ : state) panel.slot_refresh_map();
    QApplication::processEvents();
}

} // namespace

BENCHMARK(BM_RefreshBudget)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions);
BENCHMARK(BM_RefreshTexts)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_LogViewRebuild)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_PanelDataRefresh)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_PanelMapRefresh)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_PanelMapRefreshRoomScan)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_PanelMapRefreshWithoutRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

int main(int argc, char** argv)
{
    bench_support::PanelEnvironment environment;
    QApplication app(argc, argv);
    const int result = bench_support::runWithRatios(
        argc, argv,
        {
            {"BM_RefreshTexts", "BM_RefreshBudget", 1},
            {"BM_LogViewRebuild", "BM_RefreshBudget", 1},
            {"BM_PanelDataRefresh", "BM_RefreshBudget", 1},
            {"BM_PanelMapRefresh", "BM_RefreshBudget", 1},
            {"BM_PanelMapRefreshRoomScan", "BM_RefreshBudget", 1},
            {"BM_PanelMapRefreshWithoutRepaint", "BM_RefreshBudget", 0},
        },
        // Beside its floor, so that both see the same load.
        {{"BM_PanelDataRefreshHistoryGrows",
          BM_PanelDataRefreshHistoryGrows,
          "BM_RefreshBudget",
          BM_RefreshBudget,
          1,
          {},
          [](benchmark::internal::Benchmark* b) { b->UseManualTime()->Unit(benchmark::kMillisecond); }}},
        kRepetitions);
    working.reset();
    return result;
}
