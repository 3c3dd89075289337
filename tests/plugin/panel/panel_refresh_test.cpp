#include "box_responder.h"
#include "gap_probe.h"
#include "host_frame.h"
#include "panel_artefacts.h"
#include "panel_at_work.h"

#include "logic/panel_status.h"

#include <map_canvas/currentagv.h>
#include <map_canvas/safepoint.h>
#include <vehicle_client/kivoagv_task.h>

#include <QImage>
#include <QPixmap>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

// The panel's data refresh and status bar against the fake vehicle: what the
// labels show for the records, the alarm log, the emergency and navigation
// failure boxes, the safety measurement, the paint, and a controller that
// stops answering.

namespace {

using namespace panel_test;
using nlohmann::json;

json io(const std::vector<bool>& states)
{
    json list = json::array();
    for (std::size_t i = 0; i < states.size(); ++i) list.push_back({{"id", i}, {"status", bool(states[i])}});
    return list;
}

json alarms(int count, int code)
{
    json list = json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"code", code + i}, {"times", i + 1}, {"desc", "alarm " + std::to_string(code + i)}});
    return list;
}

class PanelRefresh : public PanelAtWork {
protected:
    // Kept beside the test for people to look at.
    static void image(KivoAgvWidget& p, const char* name)
    {
        p.grab().save(panel_artefacts::path(QString::fromLatin1(name)));
    }
    // Where a map refresh draws the one item of its kind (the safety ring,
    // the vehicle marker), in map metres; nowhere without one, or with more.
    template <class Item>
    static std::optional<QPointF> drawnAt(KivoAgvWidget& p)
    {
        p.slot_refresh_map();
        QGraphicsView* view = Access::mapCanvas(p)->findChild<QGraphicsView*>();
        std::vector<Item*> found;
        if (view && view->scene())
            for (QGraphicsItem* item : view->scene()->items())
                if (auto* typed = dynamic_cast<Item*>(item)) found.push_back(typed);
        if (found.size() != 1) return std::nullopt;
        return found.front()->pos() / 200;
    }
    static std::optional<QPointF> ringDrawnAt(KivoAgvWidget& p) { return drawnAt<SafePoint>(p); }
    static SafePoint* ringItem(KivoAgvWidget& p)
    {
        QGraphicsView* view = Access::mapCanvas(p)->findChild<QGraphicsView*>();
        for (QGraphicsItem* item : view->scene()->items())
            if (auto* ring = dynamic_cast<SafePoint*>(item)) return ring;
        return nullptr;
    }
    static std::optional<QPointF> markerDrawnAt(KivoAgvWidget& p) { return drawnAt<CurrentAGV>(p); }
};

// Records in turn, each refresh on top of the last: what changes and what
// keeps its text.
TEST_F(PanelRefresh, LabelsFollowTheRecords)
{
    struct Case {
        const char* name;
        json push;
        std::string block;
        std::string location;
        std::vector<std::pair<const char*, QString>> shows;
    };
    const std::vector<Case> cases = {
        {"full records",
         {{"x", 1.23456},
          {"y", -2},
          {"angle", 0.5},
          {"vx", 0.1},
          {"vy", 0},
          {"w", -0.25},
          {"current_station", "LM1"},
          {"current_map", "hall"},
          {"vehicle_id", "agv-7"},
          {"controller_temp", 41.5},
          {"charging", true},
          {"brake", true},
          {"soft_emc", false},
          {"DI", io({true, false, true, false, true, false, true, false, true})},
          {"DO", io({true, false, false, false, false, false, false, false, false, true})}},
         R"({"blocked":true,"block_reason":1,"block_x":1.5,"block_y":1234567.8,"slowed":false,"ret_code":0})",
         R"({"confidence":0.3,"ret_code":0})",
         {{"lbl_x", "1.235"},
          {"lbl_y", "-2.000"},
          {"lbl_angle", "0.500"},
          {"lbl_vx", "0.100"},
          {"lbl_vy", "0.000"},
          {"lbl_w", "-0.250"},
          {"lbl_current_station", "LM1"},
          {"lbl_current_map", "hall"},
          {"lbl_vehicle_id", "agv-7"},
          {"lbl_controller_temp", "41.500"},
          {"lbl_charging", "Charging"},
          {"lbl_brake", "1"},
          {"lbl_soft_emc", "0"},
          {"lbl_blocked_or_slowed", "blocked"},
          {"lbl_blocked", "true"},
          {"lbl_block_reason", "Laser"},
          {"lbl_block_x", "1.5"},
          {"lbl_block_y", "1.23457e+06"},
          {"lbl_slowed", "false"},
          {"lbl_slow_reason", "TextLabel"},
          {"lbl_confidence", "0.30"},
          {"lbl_di0_status", "1"},
          {"lbl_di1_status", "0"},
          {"lbl_di8_status", "1"},
          {"pbn_DO0", "On"},
          {"pbn_DO1", "Off"},
          {"pbn_DO9", "On"},
          {"pbn_errors", "errors (0)"},
          {"lbl_login_id", "agv-7"},
          {"lbl_login_agv_name", "KV-300"},
          {"lbl_login_map_name", "hall"}}},
        {"no valid block reply, no inputs",
         {{"x", 0.0005}, {"charging", false}, {"DI", json::array()}, {"DO", io(std::vector<bool>(10, false))}},
         R"({"ret_code":-1})",
         R"({"confidence":0.8,"ret_code":0})",
         {{"lbl_x", "0.001"},
          {"lbl_charging", "Idle"},
          {"lbl_blocked_or_slowed", "unblocked"},
          {"lbl_blocked", "true"},
          {"lbl_block_reason", "Laser"},
          {"lbl_block_y", "1.23457e+06"},
          {"lbl_di0_status", "1"},
          {"pbn_DO0", "On"},
          {"pbn_DO9", "On"},
          {"lbl_confidence", "0.80"}}},
        {"short lists, a reason without a name",
         {{"DI", io({false, true})}, {"DO", io({true, true, true})}},
         R"({"blocked":false,"slowed":true,"slow_reason":11,"slow_x":-0.5,"slow_y":2,"ret_code":0})",
         R"({"confidence":0.29,"ret_code":0})",
         {{"lbl_di0_status", "0"},
          {"lbl_di1_status", "1"},
          {"lbl_di2_status", "1"},
          {"lbl_di8_status", "1"},
          {"pbn_DO0", "On"},
          {"pbn_DO1", "On"},
          {"pbn_DO3", "Off"},
          {"pbn_DO9", "On"},
          {"lbl_blocked_or_slowed", "slowed"},
          {"lbl_blocked", "false"},
          {"lbl_block_reason", "Laser"},
          {"lbl_slowed", "true"},
          {"lbl_slow_reason", "11"},
          {"lbl_slow_x", "-0.5"},
          {"lbl_slow_y", "2"}}},
    };

    KivoAgvWidget& p = connectedPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(type::kBlock, c.block);
        answer(type::kLocation, c.location);
        push(c.push);

        p.slot_refresh_agv_data();

        for (const auto& [name, text] : c.shows) EXPECT_EQ(shown(name), text) << name;
    }

    // The bands and looks of the last two cases.
    EXPECT_EQ(ui().lbl_confidence->styleSheet(), "background: rgb(255,0,0); color : white");
    EXPECT_EQ(ui().pbn_DO0->styleSheet(), "background: rgb(0,255,0)");
    EXPECT_EQ(ui().pbn_DO3->styleSheet(), "background: rgb(255,0,0)");
    EXPECT_TRUE(ui().lbl_is_charging->isHidden());
    EXPECT_TRUE(ui().lbl_is_charging->pixmap(Qt::ReturnByValue).isNull());
}

// The log view takes in only what changed and shows what a rebuild from the
// whole log shows: through choices of log, lines appended, the oldest lines
// leaving a full history, a current log replaced, and none shown. The oldest
// lines span several blocks, and "\r\n" is one block end in the document.
TEST_F(PanelRefresh, LogViewEditedAsRebuilt)
{
    enum class Log { None, Current, History };
    struct Step {
        const char* name;
        Log log;
        json push;
    };
    const json crlf = json::array({{{"code", 500}, {"times", 1}, {"desc", "two\r\nblocks"}}});
    const std::vector<Step> steps = {
        {"history chosen, filled to its bound",
         Log::History,
         {{"fatals", alarms(1, 100)}, {"warnings", alarms(2, 300)}}},
        {"two more: the oldest two leave",
         Log::History,
         {{"fatals", alarms(1, 100)}, {"errors", alarms(2, 200)}, {"warnings", alarms(2, 300)}}},
        {"same counts: nothing changes",
         Log::History,
         {{"fatals", alarms(1, 100)}, {"errors", alarms(2, 200)}, {"warnings", alarms(2, 300)}}},
        {"a shrinking list enters again",
         Log::History,
         {{"fatals", alarms(1, 100)}, {"errors", alarms(1, 200)}, {"warnings", alarms(2, 300)}, {"notices", crlf}}},
        {"current log chosen", Log::Current, {{"errors", alarms(1, 200)}, {"notices", crlf}}},
        {"current log replaced", Log::Current, {{"fatals", alarms(3, 100)}}},
        {"none shown", Log::None, {{"fatals", alarms(2, 100)}}},
        {"history again", Log::History, {{"warnings", alarms(1, 300)}}},
        {"current log emptied", Log::Current, json::object()},
    };

    KivoAgvWidget& p = connectedPanel();
    p.resize(907, 633);
    p.show();
    ui().tbw_agv->setCurrentIndex(3);
    QTextBrowser* view = ui().txb_log;

    QStringList& history = Access::historyLog(p);
    history = QStringList{"[old][1][times:1][error] two\r\nblocks\n", "[old][2][times:1][error] three\nblocks\nhere\n",
                          QString::fromUtf8("[old][3][times:1][error] paragraph\u2029end\n")};
    while (history.size() < panel_status::kHistoryLimit - 3)
        history.append(QStringLiteral("[old][%1][times:1][notice] line\n").arg(history.size() + 1));

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.log == Log::None) {
            for (QRadioButton* button : {ui().rdo_current_log, ui().rdo_history_log}) {
                button->setAutoExclusive(false);
                button->setChecked(false);
                button->setAutoExclusive(true);
            }
        }
        ui().rdo_current_log->setChecked(step.log == Log::Current);
        ui().rdo_history_log->setChecked(step.log == Log::History);
        push(step.push);
        p.slot_refresh_agv_data();

        const QStringList lines = step.log == Log::Current   ? Access::currentLog(p)
                                  : step.log == Log::History ? Access::historyLog(p)
                                                             : QStringList();
        QTextBrowser rebuilt;
        rebuilt.setPlainText(panel_status::logText(lines));
        EXPECT_EQ(view->document()->blockCount(), rebuilt.document()->blockCount());
        EXPECT_TRUE(view->toPlainText() == rebuilt.toPlainText());
        if (step.log == Log::History) {
            EXPECT_EQ(lines.size(), panel_status::kHistoryLimit);
        }
    }
    EXPECT_FALSE(view->document()->isUndoAvailable()) << "an undo stack would keep every line that left";

    // Scrolled down, the operator keeps the same lines in view; at the top
    // the newest lines come into it.
    ui().rdo_history_log->setChecked(true);
    const auto topLine = [&] { return view->cursorForPosition(QPoint(2, 2)).block().text(); };
    const auto addLines = [&](int warnings) {
        push({{"warnings", alarms(warnings, 300)}});
        p.slot_refresh_agv_data();
        QApplication::processEvents();
    };
    addLines(2);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const QString reading = topLine();
    addLines(3);
    EXPECT_EQ(topLine(), reading);
    EXPECT_GT(bar->value(), 0);

    bar->setValue(0);
    addLines(1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(topLine() + '\n', Access::historyLog(p).last());
}

TEST_F(PanelRefresh, ChargingAndEmergencyShowTheirImages)
{
    KivoAgvWidget& p = connectedPanel();
    p.show();
    push({{"charging", true}, {"emergency", true}});
    p.slot_refresh_agv_data();
    EXPECT_FALSE(ui().lbl_is_charging->isHidden());
    EXPECT_EQ(ui().lbl_is_charging->pixmap(Qt::ReturnByValue).toImage(), QPixmap(panel_status::kChargeImage).toImage());
    EXPECT_EQ(ui().lbl_emergency->pixmap(Qt::ReturnByValue).toImage(),
              QPixmap(panel_status::kEmergencyImage).toImage());

    push({{"charging", false}, {"emergency", false}});
    p.slot_refresh_agv_data();
    EXPECT_TRUE(ui().lbl_is_charging->isHidden());
    EXPECT_EQ(ui().lbl_emergency->pixmap(Qt::ReturnByValue).toImage(),
              QPixmap(panel_status::kNoEmergencyImage).toImage());
}

// Counts 1, 0, 2, 0 make 3; the errors list going 0 -> 2 -> 2 enters the
// history once; the view shows the newest line first and follows the choice
// of log.
TEST_F(PanelRefresh, AlarmLog)
{
    KivoAgvWidget& p = connectedPanel();
    const auto lines = [&] { return ui().txb_log->toPlainText().split('\n', Qt::SkipEmptyParts); };

    push({{"fatals", alarms(1, 100)}, {"warnings", alarms(2, 300)}});
    p.slot_refresh_agv_data();
    EXPECT_EQ(shown("pbn_errors"), "errors (3)");
    ASSERT_EQ(lines().size(), 3);
    EXPECT_TRUE(lines()[0].endsWith("[301][times:2][warning] alarm 301")) << lines()[0].toStdString();
    EXPECT_TRUE(lines()[2].endsWith("[100][times:1][fatal] alarm 100")) << lines()[2].toStdString();
    EXPECT_TRUE(QRegExp(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]\[100\].*)").exactMatch(lines()[2]));

    push({{"fatals", alarms(1, 100)}, {"errors", alarms(2, 200)}, {"warnings", alarms(2, 300)}});
    p.slot_refresh_agv_data();
    push({{"fatals", alarms(1, 100)}, {"errors", alarms(2, 200)}, {"warnings", alarms(2, 300)}});
    p.slot_refresh_agv_data();
    EXPECT_EQ(shown("pbn_errors"), "errors (5)");
    EXPECT_EQ(lines().size(), 5) << "the current log: the latest record's lines";

    ui().rdo_history_log->setChecked(true);
    p.slot_refresh_agv_data();
    const QStringList history = lines();
    ASSERT_EQ(history.size(), 5) << "3 lines, then the two errors once";
    EXPECT_TRUE(history[0].endsWith("[201][times:2][error] alarm 201"));
    EXPECT_TRUE(history[1].endsWith("[200][times:1][error] alarm 200"));

    // An unchanged history is not laid out again: the operator's place in it stays.
    ui().txb_log->moveCursor(QTextCursor::End);
    const int place = ui().txb_log->textCursor().position();
    p.slot_refresh_agv_data();
    EXPECT_EQ(ui().txb_log->textCursor().position(), place);

    ui().rdo_current_log->setChecked(true);
    push({});
    p.slot_refresh_agv_data();
    EXPECT_TRUE(ui().txb_log->toPlainText().isEmpty());
    EXPECT_EQ(shown("pbn_errors"), "errors (0)");

    p.findChild<QAbstractButton*>("pbn_errors")->click();
    EXPECT_EQ(ui().tbw_agv->currentIndex(), 3);
}

// The emergency box opens once per emergency, however long it lasts and
// whatever failed request comes in between, and again for the next one. The
// status bar's dot shows it all along, and while the box is open the
// refreshes go on and the host's other page and its window stay usable.
TEST_F(PanelRefresh, EmergencyBoxOncePerEmergency)
{
    KivoAgvWidget& p = connectedPanel();
    HostFrame frame(p);
    ASSERT_TRUE(waitUntil([&] { return frame.exposed(); }));
    BoxResponder responder(QMessageBox::Ok, 300ms);
    push({{"emergency", true}, {"x", 1}});
    answer(type::kEmergency, R"({"emergency":true,"ret_code":0})");
    Access::dataTimer(p)->start(50);

    ASSERT_TRUE(waitUntil([&] { return responder.anyOpen(); }));
    EXPECT_EQ(responder.opened()[0].text, "Emergency stop triggered");
    EXPECT_TRUE(responder.opened()[0].title.isEmpty());
    frame.clickTab(1);
    EXPECT_EQ(frame.pages().currentIndex(), 1);
    frame.clickStop();
    EXPECT_EQ(frame.stops(), 1);
    EXPECT_TRUE(frame.closable());
    push({{"emergency", true}, {"x", 7}});
    EXPECT_TRUE(waitUntil([&] { return shown("lbl_x") == "7.000"; }));
    frame.clickTab(0);

    // Answered; the emergency goes on, a failed request in between.
    ASSERT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
    ASSERT_TRUE(waitCycles(5));
    answer(type::kEmergency, R"({"ret_code":-1})");
    answer(type::kEmergency, R"({"emergency":true,"ret_code":0})");
    ASSERT_TRUE(waitCycles(3));
    EXPECT_EQ(responder.opened().size(), 1u);
    EXPECT_EQ(ui().lbl_emergency->pixmap(Qt::ReturnByValue).toImage(),
              QPixmap(panel_status::kEmergencyImage).toImage());

    // Over, then a new one.
    answer(type::kEmergency, R"({"emergency":false,"ret_code":0})");
    ASSERT_TRUE(waitCycles(2));
    EXPECT_EQ(responder.opened().size(), 1u);
    answer(type::kEmergency, R"({"emergency":true,"ret_code":0})");
    ASSERT_TRUE(waitUntil([&] { return responder.opened().size() >= 2u; }));
    ASSERT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
    ASSERT_TRUE(waitCycles(3));
    EXPECT_EQ(responder.opened().size(), 2u);
    Access::dataTimer(p)->stop();
    ASSERT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
}

// A FAILED navigation is cancelled once however long it stays FAILED, with
// its one box, whether the cancel succeeds or fails; a new navigation that
// fails is a new stretch, cancelled once again.
TEST_F(PanelRefresh, FailedNavigationIsCancelledOncePerStretch)
{
    struct Case {
        const char* cancelReply;
        const char* message;
        const char* debugLine;
    };
    for (const Case& c : {Case{R"({"ret_code":0})", "Please ensure that the agv has been relocated at correct point.",
                               "Agv cancel navigation succeed."},
                          Case{R"({"ret_code":-1})", "Please ensure that the agv ip address is correct or try reboot",
                               "Agv cancel navigation failed."}}) {
        SCOPED_TRACE(c.cancelReply);
        DebugCapture debug;
        controller.reply(type::kCancel, c.cancelReply);
        controller.reply(type::kTaskState, R"({"task_status":5,"ret_code":0})"); // FAILED
        KivoAgvWidget& p = connectedPanel();
        bridge->getKivoagvTask()->setNavigationCancelFlag(false);
        controller.clearReceived();
        BoxResponder responder(QMessageBox::Ok, 300ms);
        Access::dataTimer(p)->start(100);

        // FAILED for 5 s, read at every refresh.
        const auto failedSince = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() - failedSince > 5s; }, 10s));
        EXPECT_GE(count(fake::kStatusPort, type::kTaskState), 10u);
        EXPECT_EQ(count(fake::kTaskPort, type::kCancel), 1u);
        EXPECT_EQ(shown("lbl_navigation_status"), "FAILED");
        EXPECT_EQ(shown("lbl_navi_status"), "FAILED");
        ASSERT_EQ(responder.opened().size(), 1u);
        EXPECT_EQ(responder.opened()[0].text, c.message);
        EXPECT_TRUE(contains(debug.lines(), c.debugLine));

        // Running again, then FAILED again: one more cancel.
        controller.reply(type::kTaskState, R"({"task_status":2,"ret_code":0})");
        ASSERT_TRUE(waitUntil([&] { return shown("lbl_navigation_status") == "RUNNING"; }));
        controller.reply(type::kTaskState, R"({"task_status":5,"ret_code":0})");
        ASSERT_TRUE(waitUntil([&] { return count(fake::kTaskPort, type::kCancel) == 2; }));
        const std::size_t reads = count(fake::kStatusPort, type::kTaskState);
        ASSERT_TRUE(waitUntil([&] { return count(fake::kStatusPort, type::kTaskState) >= reads + 5; }));
        EXPECT_EQ(count(fake::kTaskPort, type::kCancel), 2u);

        Access::dataTimer(p)->stop();
        ASSERT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
        panel.reset();
    }
}

// The first refresh after a connect lists and downloads the map; from then on
// each refresh measures the nearest laser point the map does not explain.
// The push record puts the vehicle at (7, 5) facing +y, the location record
// read with the scan at (2, 2) facing +x: the measurement, the ring and the
// marker follow the location, never the push record.
TEST_F(PanelRefresh, FirstRefreshBringsTheMapAndTheMeasurementFollows)
{
    bridge->setSlowDist(1.5);
    bridge->setStopDist(0.5);
    KivoAgvWidget& p = connectedPanel();
    ASSERT_TRUE(waitCycles(1));
    push({{"x", 7}, {"y", 5}, {"angle", 1.5707963267948966}});

    p.slot_refresh_agv_data();
    ASSERT_TRUE(waitMapRequests());
    EXPECT_EQ(count(fake::kStatusPort, type::kMapList), 1u);
    EXPECT_EQ(count(fake::kConfigPort, type::kDownloadMap), 1u);
    EXPECT_EQ(ui().cmb_relocate->count(), 3);
    EXPECT_EQ(shown("lbl_min_laser_distance"), "1000") << "no scan yet";

    ASSERT_TRUE(waitScanRead());
    p.slot_refresh_agv_data();
    EXPECT_EQ(shown("lbl_min_laser_distance"), "1");
    EXPECT_EQ(bridge->lastSafeDistance(), 1);
    ASSERT_TRUE(waitMapShown());
    // The beam 1 m ahead of the located pose; from the pushed one it would be (7, 6).
    EXPECT_EQ(ringDrawnAt(p), QPointF(3, 2));
    EXPECT_EQ(markerDrawnAt(p), QPointF(2, 2));
    const safety_detection::PosedScan posed = Access::posedScan(p);
    EXPECT_EQ(posed.pose.x, 2);
    EXPECT_EQ(posed.pose.y, 2);
    EXPECT_EQ(count(fake::kConfigPort, type::kDownloadMap), 1u) << "only the first refresh";

    // Nothing within the slow distance: the ring goes.
    bridge->setSlowDist(0.9);
    p.slot_refresh_agv_data();
    EXPECT_EQ(shown("lbl_min_laser_distance"), "1000");
    EXPECT_EQ(bridge->lastSafeDistance(), 1000);
    ASSERT_TRUE(ringDrawnAt(p).has_value());
    EXPECT_FALSE(ringItem(p)->isVisible()) << "no ring while nothing is found";
    bridge->setSlowDist(1.5);
    p.slot_refresh_agv_data();
    EXPECT_EQ(ringDrawnAt(p), QPointF(3, 2));
    EXPECT_TRUE(ringItem(p)->isVisible());
}

// Measuring without a grid says so once in the log, not at every refresh;
// once a grid has come and gone, once again.
TEST_F(PanelRefresh, MeasuringWithoutAGridSaysSoOnce)
{
    const std::string noGrid = "Safety detection without a map grid: nearest obstacle distance 1000";
    DebugCapture debug;
    const auto said = [&] {
        const std::vector<std::string> lines = debug.lines();
        return std::count(lines.begin(), lines.end(), noGrid);
    };
    bridge->setSlowDist(1.5);
    KivoAgvWidget& p = makePanel();
    Access::dataTimer(p)->stop();
    Access::mapTimer(p)->stop();
    for (int refresh = 0; refresh < 3; ++refresh) p.slot_refresh_agv_data();
    EXPECT_EQ(said(), 1);
    EXPECT_EQ(shown("lbl_min_laser_distance"), "1000");

    p.updateIPAddress(QString::fromStdString(address()));
    p.click_pbn_connect();
    ASSERT_TRUE(waitConnectionSettled());
    ASSERT_TRUE(p.isAgvConnected());
    ASSERT_TRUE(controller.waitOpenConnections(fake::kPushPort, 1));
    Access::dataTimer(p)->stop();
    Access::mapTimer(p)->stop();
    ASSERT_TRUE(waitCycles(1));
    push({{"x", 2}, {"y", 2}, {"angle", 0}});
    p.slot_refresh_agv_data();
    ASSERT_TRUE(waitMapRequests());
    ASSERT_EQ(ui().cmb_relocate->count(), 3) << "the map has come";
    ASSERT_TRUE(waitScanRead());
    p.slot_refresh_agv_data();
    EXPECT_EQ(shown("lbl_min_laser_distance"), "1");
    EXPECT_EQ(said(), 1);

    // A map whose bounds hold no cell leaves the panel without a grid again.
    controller.reply(type::kDownloadMap, R"({"header": {"mapName": "hall", "minPos": {"x": 0, "y": 0},
                                                       "maxPos": {"x": 0, "y": 0}}})");
    ui().pbn_download_map->click();
    ASSERT_TRUE(waitUntil([&] { return count(fake::kConfigPort, type::kDownloadMap) == 2; }));
    ASSERT_TRUE(waitMapRequests());
    ASSERT_EQ(ui().cmb_relocate->count(), 0) << "the empty map replaced it";
    for (int refresh = 0; refresh < 3; ++refresh) p.slot_refresh_agv_data();
    EXPECT_EQ(shown("lbl_min_laser_distance"), "1000");
    EXPECT_EQ(said(), 2);
}

// The gauge and the dot read back from the rendered panel.
TEST_F(PanelRefresh, StatusBarPaint)
{
    struct Case {
        double battery;
        double minObstacleDist;
        int barPixels;
        QColor bar, dot;
    };
    KivoAgvWidget& p = connectedPanel();
    bridge->setSlowDist(1.5);
    bridge->setStopDist(0.5);
    p.resize(907, 633);
    p.show();
    for (const Case& c : {Case{0.456, 1000, 15, QColor(64, 128, 128), QColor(0, 64, 0)},
                          Case{1.0, 1.0, 35, QColor(0, 128, 0), QColor(255, 128, 255)},
                          Case{0.05, 0.5, 1, QColor(255, 0, 0), QColor(255, 0, 0)}}) {
        SCOPED_TRACE(c.battery);
        push({{"battery_level", c.battery}});
        p.slot_refresh_agv_data();
        Access::setMinObstacleDist(p, c.minObstacleDist);
        const QImage image = p.grab().toImage();
        image.save(panel_artefacts::path(QStringLiteral("panel_status_bar_%1").arg(int(c.battery * 100))));

        const QPoint anchor = ui().label_12->mapTo(&p, QPoint(0, 0)) + QPoint(-3, 3);
        // The percent is written across the bar: a column belongs to the bar
        // when any of its rows shows the bar's colour.
        int barPixels = 0;
        for (int x = anchor.x() + 1; x <= anchor.x() + 41; ++x) {
            bool bar = false;
            for (int y = anchor.y() + 4; y < anchor.y() + 18; ++y) bar = bar || image.pixelColor(x, y) == c.bar;
            barPixels += bar;
        }
        EXPECT_EQ(barPixels, c.barPixels);
        EXPECT_EQ(image.pixelColor(anchor + QPoint(-17, 12)), c.dot);
        // The percent: dark pixels across the gauge below that row.
        int written = 0;
        for (int x = anchor.x() + 4; x < anchor.x() + 40; ++x)
            for (int y = anchor.y() + 7; y < anchor.y() + 18; ++y) written += image.pixelColor(x, y).lightness() < 60;
        EXPECT_GT(written, 20);
    }
}

// How the status bar shows its values, read from the rendered panel.
enum class Look { Live, Old, Mixed };

// While the push records stop (a frozen controller) the status bar's values
// are greyed within about 2.5 s, and the first new record brings them back;
// a disconnect greys them at once.
TEST_F(PanelRefresh, OldValuesAreGreyedOnTheStatusBar)
{
    KivoAgvWidget& p = connectedPanel();
    p.resize(907, 633);
    p.show();
    bool barDrawn = false; // no level, no bar
    const auto look = [&] {
        const QRect bar(ui().wd_all->mapTo(&p, QPoint(0, 0)), ui().wd_all->size());
        const QImage image = p.grab(bar).toImage();
        const auto at = [&](QWidget* w, QPoint offset) { return image.pixelColor(w->mapTo(ui().wd_all, offset)); };
        const auto darkest = [&](QLabel* label) {
            int lightness = 255;
            const QRect r(label->mapTo(ui().wd_all, QPoint(0, 0)), label->size());
            for (int x = r.left(); x <= r.right(); ++x)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    lightness = std::min(lightness, image.pixelColor(x, y).lightness());
            return lightness;
        };
        const QPoint gauge = ui().label_12->mapTo(ui().wd_all, QPoint(0, 0)) + QPoint(-3, 3);
        int green = 0, grey = 0;
        for (int x = gauge.x() + 4; x < gauge.x() + 39; ++x)
            for (int y = gauge.y() + 4; y < gauge.y() + 18; ++y) {
                green += image.pixelColor(x, y) == QColor(0, 128, 0);
                grey += image.pixelColor(x, y) == QColor(190, 190, 190);
            }
        const QColor dot = image.pixelColor(gauge + QPoint(-17, 12));
        const QColor confidence = at(ui().lbl_confidence, QPoint(1, 1));
        const int text = std::max(darkest(ui().lbl_x), darkest(ui().lbl_current_station));
        const int deepestText = std::min(darkest(ui().lbl_x), darkest(ui().lbl_current_station));
        // The bar in its level's colour or in grey; the percent is written across it.
        if (green > 50 && dot == QColor(0, 64, 0) && confidence == QColor(0, 255, 0) && text < 80) return Look::Live;
        if (green == 0 && (grey > 50 || !barDrawn) && dot == QColor(190, 190, 190) &&
            confidence == QColor(220, 220, 220) && deepestText > 100)
            return Look::Old;
        return Look::Mixed;
    };
    EXPECT_EQ(look(), Look::Old) << "nothing read yet";
    answer(type::kLocation, R"({"confidence":0.9,"ret_code":0})");
    push({{"x", 1.5}, {"battery_level", 0.9}, {"current_station", "LM1"}});
    barDrawn = true;
    const auto pushed = std::chrono::steady_clock::now();
    Access::dataTimer(p)->start(500);
    ASSERT_TRUE(waitUntil([&] { return look() == Look::Live; }));
    image(p, "panel_status_bar_live");

    ASSERT_TRUE(waitUntil([&] { return look() == Look::Old; }, 4s));
    const auto greyedAfter = std::chrono::steady_clock::now() - pushed;
    EXPECT_GT(greyedAfter, 2s);
    EXPECT_LT(greyedAfter, 3s);
    image(p, "panel_status_bar_old");
    EXPECT_EQ(shown("lbl_x"), "1.500") << "the text stays";

    Access::dataTimer(p)->stop();
    push({{"x", 1.6}, {"battery_level", 0.9}, {"current_station", "LM1"}});
    p.slot_refresh_agv_data();
    EXPECT_EQ(look(), Look::Live) << "the first new record";

    ui().pbn_connect->click();
    EXPECT_EQ(look(), Look::Old) << "disconnected";
}

// A controller that stops answering once the panel asks for its map: at the
// map list, or, with the list answered, at the download. The request waits
// out the fixture's 3 s limit on the map thread, with the polling thread's
// status reads behind the list in the client, or, after the download, sent
// to the silent controller too. The GUI thread waits on none of it: a 20 ms
// timer on it keeps firing and the refreshes keep showing pushed records.
TEST_F(PanelRefresh, ASilentControllerDoesNotHoldTheGuiThread)
{
    struct Case {
        const char* name;
        std::uint16_t silentAt;
        std::uint16_t port;
        bool statusReadsReachIt;
    };
    // The download first: the list case leaves the list unanswered for the rest.
    for (const Case& c : {Case{"the download", type::kDownloadMap, fake::kConfigPort, true},
                          Case{"the map list", type::kMapList, fake::kStatusPort, false}}) {
        SCOPED_TRACE(c.name);
        controller.on(c.silentAt, {});
        KivoAgvWidget& p = connectedPanel();
        GapProbe probe(20ms);
        Access::dataTimer(p)->start(500);
        Access::mapTimer(p)->start(500);

        ASSERT_TRUE(waitUntil([&] { return count(c.port, c.silentAt) == 1; })) << "the map requests were made";
        const auto silentSince = std::chrono::steady_clock::now();
        const auto unansweredReads = std::make_shared<std::atomic<int>>(0);
        controller.setHandler([unansweredReads](const fake::Received& r) {
            if (r.port == fake::kStatusPort) ++*unansweredReads;
            return std::vector<fake::Send>{};
        });
        if (c.statusReadsReachIt) {
            EXPECT_TRUE(waitUntil([&] { return *unansweredReads > 0; }));
        }
        push({{"x", 4.5}});
        EXPECT_TRUE(waitUntil([&] { return shown("lbl_x") == "4.500"; })) << "the refreshes ran";
        EXPECT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() - silentSince > 1200ms; }));

        EXPECT_LT(probe.longest(), kNeverHeldFor)
            << "a request held the GUI thread for " << probe.longest().count() << " ms";
        EXPECT_EQ(count(fake::kStatusPort, type::kMapList), 1u);

        // Dropped, the waiting exchanges end at once rather than at their limit.
        Access::dataTimer(p)->stop();
        Access::mapTimer(p)->stop();
        controller.setHandler({});
        controller.closeConnections(fake::kStatusPort);
        controller.closeConnections(fake::kConfigPort);
        panel.reset();
        controller.clearReceived();
    }
}

} // namespace
