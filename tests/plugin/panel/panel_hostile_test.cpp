#include "box_responder.h"
#include "gap_probe.h"
#include "panel_at_work.h"

#include "logic/display_text.h"

#include <map_canvas/locationmark.h>

#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QTextBrowser>

#include <algorithm>

// A vehicle that sends what no vehicle should, against the connected panel
// with its timers running: the panel neither crashes nor holds its GUI
// thread anywhere near the request limit (3 s here; a 20 ms timer notes the
// longest gap), and what it shows of the vehicle's text is that text, plain
// and cut for showing.

namespace {

using namespace panel_test;
using nlohmann::json;

const std::string kMarkup = R"(<img src="/etc/hostname">)";

// Deeper than any parser's stack would take walked one level per call.
constexpr std::size_t kDeep = 100000;
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The header, then the body one byte at a time, each after `every`.
std::vector<fake::Send> dripped(std::uint16_t type, const std::string& body, std::chrono::milliseconds every)
{
    std::vector<fake::Send> sends{fake::header(type, static_cast<std::uint32_t>(body.size()))};
    for (const char byte : body) {
        sends.push_back(fake::pause(every));
        sends.push_back(fake::raw(std::string(1, byte)));
    }
    return sends;
}

std::uint16_t replyTo(std::uint16_t requestType) { return static_cast<std::uint16_t>(requestType + 10000); }

// The labels that show a name from the vehicle: the station and the map of
// the list, and the others, which show markup in every case.
const char* const kNameLabels[] = {"lbl_current_station", "lbl_agv_current_map"};
const char* const kMarkupLabels[] = {"lbl_current_map", "lbl_vehicle_id", "lbl_login_id", "lbl_login_agv_name",
                                     "lbl_login_map_name"};

class PanelHostile;

// A name the vehicle sends, as JSON and as the panel should show it; made
// once, without a JSON library walking megabytes a character at a time.
struct Name {
    std::string whole;
    std::string quoted; // the JSON string
    QString shown;
};
// Markup followed by `padding` letters.
Name markupName(std::size_t padding)
{
    Name name{kMarkup + std::string(padding, 'n'), json(kMarkup).dump(), QString()};
    name.quoted.pop_back();
    name.quoted += std::string(padding, 'n') + '"';
    name.shown = display_text::shownText(name.whole);
    return name;
}

struct Case {
    const char* name;
    std::function<void(PanelHostile&)> before; // replies set before the connect
    std::function<void(PanelHostile&)> during; // what comes once the panel runs
    std::function<bool(PanelHostile&)> done;   // the fault has played out
    std::function<void(PanelHostile&)> check;  // what the panel shows then
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PanelHostile : public PanelAtWork, public ::testing::WithParamInterface<Case> {
public:
    // For the cases.
    using PanelAtWork::controller;
    using PanelAtWork::count;
    using PanelAtWork::waitCycles;
    using PanelTest::bridge;
    using PanelTest::panel;
    using PanelTest::ui;

    QLabel& label(const char* name) { return *panel->findChild<QLabel*>(QString::fromLatin1(name)); }
    QStringList items(const QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
        return list;
    }
    // The point marks on the canvas, each labelled with its name.
    std::vector<LocationMark*> marks()
    {
        std::vector<LocationMark*> found;
        if (auto* view = Access::mapCanvas(*panel)->findChild<QGraphicsView*>(); view && view->scene())
            for (QGraphicsItem* item : view->scene()->items())
                if (auto* mark = dynamic_cast<LocationMark*>(item)) found.push_back(mark);
        return found;
    }
    bool mapRequestsEnded() { return ui().pbn_download_map->isEnabledTo(ui().wd_robot_map); }
    bool debugSaid(const std::string& line) { return contains(debug.lines(), line); }
    void sendPush(const std::string& body) { controller.send(fake::kPushPort, {fake::frame(type::kPush, body)}); }

    // The current and the first map of the list and the first point of the
    // map are `name`; the other names are markup. (Not the info reply, which
    // comes every 100 ms: parsing megabytes that often would only slow the
    // test under the sanitizers.)
    void nameEverything(const Name& name)
    {
        const json info = {{"id", kMarkup}, {"model", kMarkup}, {"current_map", kMarkup}, {"ret_code", 0}};
        controller.reply(type::kInfo, info.dump());
        controller.reply(type::kMapList, R"({"current_map":)" + name.quoted + R"(,"maps":[)" + name.quoted +
                                             R"(,"hall"],"ret_code":0})");
        std::string map = kHallMap;
        const std::string first = R"("instanceName": "LM1")";
        map.replace(map.find(first), first.size(), R"("instanceName":)" + name.quoted);
        controller.reply(type::kDownloadMap, map);
    }
    // Made before the panel runs: building a large frame on the GUI thread
    // would stall it in the test's own hands.
    void preparePush(const std::string& body) { pendingPush = fake::frame(type::kPush, body); }
    // From the controller's own thread: a large frame takes the writer as
    // long as the panel's listener takes to read it.
    void sendPreparedPush()
    {
        controller.startStreaming(
            fake::kPushPort, [frame = pendingPush](std::uint64_t) { return frame; }, {}, 1);
    }
    void preparePushNames(const Name& name)
    {
        const std::string markup = json(kMarkup).dump();
        preparePush(R"({"current_station":)" + name.quoted + R"(,"current_map":)" + markup + R"(,"vehicle_id":)" +
                    markup + R"(,"fatals":[{"code":1,"times":1,"desc":)" + name.quoted + "}]}");
    }
    // Whether every label and list shows what the vehicle sent, plain and cut.
    void expectShown(const Name& name)
    {
        const QString& shown = name.shown;
        for (const char* labelName : kNameLabels) {
            SCOPED_TRACE(labelName);
            EXPECT_EQ(label(labelName).text(), shown);
            EXPECT_EQ(label(labelName).textFormat(), Qt::PlainText);
        }
        for (const char* labelName : kMarkupLabels) {
            SCOPED_TRACE(labelName);
            EXPECT_EQ(label(labelName).text(), QString::fromStdString(kMarkup));
            EXPECT_EQ(label(labelName).textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(items(ui().cmb_maplist), QStringList({shown, "hall"}));
        EXPECT_EQ(items(ui().cmb_advanced_point), QStringList({shown, "LM2", "CP3"}));
        EXPECT_EQ(items(ui().cmb_relocate), QStringList({shown, "LM2", "CP3"}));
        // Labelled with the cut name: thousands of pixels wide, not millions.
        for (LocationMark* mark : marks()) EXPECT_LT(mark->boundingRect().width(), 100000);
        const QString line = ui().txb_log->toPlainText();
        const QString desc = display_text::shownText(name.whole, display_text::kAlarmChars);
        EXPECT_TRUE(line.endsWith("[fatal] " + desc + "\n")) << line.left(300).toStdString();
    }
    // The go-to-target and the load map send the whole name; the box of a
    // refused load map shows it plain and cut.
    void expectSentWhole(const Name& name)
    {
        ui().cmb_advanced_point->setCurrentIndex(0);
        ui().pbn_move_to_target->click();
        ASSERT_TRUE(waitCommands());
        const std::vector<std::string> goTargets = bodies(fake::kTaskPort, type::kGoTarget);
        ASSERT_EQ(goTargets.size(), 1u);
        EXPECT_NE(goTargets[0].find(R"("id":)" + name.quoted), std::string::npos);

        controller.reply(type::kLoadMap, R"({"ret_code":-1})");
        BoxResponder responder(QMessageBox::Ok, 50ms);
        ui().cmb_maplist->setCurrentIndex(0);
        ui().pbn_loadmap->click();
        ASSERT_TRUE(waitUntil([&] { return !responder.opened().empty(); }));
        const std::vector<std::string> loads = bodies(fake::kControlPort, type::kLoadMap);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0], R"({"map_name":)" + name.quoted + "}");
        const BoxResponder::Seen box = responder.opened()[0];
        EXPECT_EQ(box.text, "Load map \"" + name.shown + "\" failed!");
        EXPECT_EQ(box.format, Qt::PlainText);
        EXPECT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
    }
    bool namesArrived(const QString& shown)
    {
        return mapRequestsEnded() && ui().cmb_advanced_point->count() == 3 && marks().size() == 3 &&
               label("lbl_current_station").text() == shown && label("lbl_agv_current_map").text() == shown &&
               !ui().txb_log->toPlainText().isEmpty();
    }

    // The map page on show, drawn and painted whole: the view's arithmetic
    // with the map's and the vehicle's positions happens here.
    void showMapPage() { ui().tbw_agv->setCurrentIndex(2); }
    QGraphicsScene* mapScene()
    {
        auto* view = Access::mapCanvas(*panel)->findChild<QGraphicsView*>();
        return view ? view->scene() : nullptr;
    }
    void expectMapPaintedSanely()
    {
        ASSERT_NE(mapScene(), nullptr);
        const QRectF drawn = mapScene()->sceneRect();
        EXPECT_LT(std::max(drawn.width(), drawn.height()), 2 * 1e6 * 200) << "scene units";
        EXPECT_FALSE(panel->grab().isNull());
    }
    std::size_t statusConnections() const { return controller.accepted(fake::kStatusPort); }

    DebugCapture debug;
    fake::Send pendingPush;
    std::size_t connectionsBefore = 0;
};

// The hall with positions no site has: a normal point, a bound, a station
// and a path end 1e306 m out (times the scene's scale: infinite).
std::string farHall()
{
    json map = json::parse(kHallMap);
    map["normalPosList"].push_back({{"x", 1e306}, {"y", 1}});
    map["header"]["maxPos"] = {{"x", 10}, {"y", 1e306}};
    map["advancedPointList"].push_back(
        {{"className", "LocationMark"}, {"instanceName", "FAR"}, {"pos", {{"x", -1e306}, {"y", 0}}}});
    map["advancedCurveList"] = {{{"className", "StraightPath"},
                                 {"startPos", {{"pos", {{"x", 1}, {"y", 2}}}}},
                                 {"endPos", {{"pos", {{"x", 1e306}, {"y", 8}}}}}}};
    return map.dump();
}

// One laser of `beams` beams, 1 m ahead over a half turn.
std::string wideScan(int beams)
{
    std::string scan = R"({"lasers":[{"install_info":{"x":0,"y":0,"yaw":0},"beams":[)";
    for (int i = 0; i < beams; ++i) {
        if (i > 0) scan += ',';
        scan += R"({"angle":)" + std::to_string(-1.5 + 3.0 * i / beams) + R"(,"dist":1})";
    }
    return scan + R"(]}],"ret_code":0})";
}

// `[0,0,...]` of `size` bytes: cheap to send, ten times its size parsed.
std::string zeros(std::size_t size)
{
    std::string text(size, ',');
    text.front() = '[';
    text.back() = ']';
    for (std::size_t i = 1; i + 1 < size; i += 2) text[i] = '0';
    if (size % 2 == 0) text[size - 2] = '0';
    return text;
}

Case namesCase(const char* caseName, std::size_t padding)
{
    // Shared by the steps, and made once: the wait asks at every turn.
    const auto name = std::make_shared<const Name>(markupName(padding));
    return Case{
        caseName,
        [name](PanelHostile& t) {
            t.nameEverything(*name);
            t.preparePushNames(*name);
        },
        [](PanelHostile& t) { t.sendPreparedPush(); },
        [name](PanelHostile& t) { return t.namesArrived(name->shown); },
        [name](PanelHostile& t) {
            t.expectShown(*name);
            t.expectSentWhole(*name);
        },
    };
}

// Every alarm list of the record holds `count` alarms.
std::string manyAlarms(int count)
{
    std::string record = "{";
    for (const char* list : {"fatals", "errors", "warnings", "notices"}) {
        if (record.size() > 1) record += ',';
        record += '"' + std::string(list) + "\":[";
        for (int i = 0; i < count; ++i) {
            if (i > 0) record += ',';
            record += "{\"code\":" + std::to_string(i) + ",\"times\":1,\"desc\":\"a\"}";
        }
        record += ']';
    }
    return record + '}';
}
// 25,000 in each list: four times the line bound already, at a quarter of
// the parsing time of 100,000 under the sanitizers.
constexpr int kAlarms = 25000;

const std::vector<Case> kCases = {
    {"DeepInfoReply", [](PanelHostile& t) { t.controller.reply(type::kInfo, R"({"id":)" + nested(kDeep) + "}"); },
     nullptr, [](PanelHostile& t) { return t.count(fake::kStatusPort, type::kInfo) >= 3; },
     [](PanelHostile& t) {
         // Refused each time, and the polling goes on.
         EXPECT_TRUE(t.label("lbl_login_id").text().isEmpty());
         EXPECT_TRUE(t.waitCycles(1));
     }},
    {"DeepMapDownload",
     [](PanelHostile& t) { t.controller.reply(type::kDownloadMap, R"({"header":)" + nested(kDeep) + "}"); }, nullptr,
     [](PanelHostile& t) { return t.debugSaid("Downloadmap failed!") && t.mapRequestsEnded(); },
     [](PanelHostile& t) {
         EXPECT_EQ(t.ui().cmb_relocate->count(), 0);
         EXPECT_EQ(t.items(t.ui().cmb_maplist), QStringList({"Hall", "hall", "yard"}));
     }},
    {"DeepPushFrame", nullptr,
     [](PanelHostile& t) {
         t.sendPush(R"({"current_station":"deep","x":)" + nested(kDeep) + "}");
         t.sendPush(R"({"current_station":"after"})");
     },
     [](PanelHostile& t) { return t.label("lbl_current_station").text() == "after"; },
     [](PanelHostile& t) { EXPECT_EQ(t.bridge->getKivoagvPush()->getRobotPushData().current_station, "after"); }},
    {"DrippedInfoReply",
     // 13 bytes at 0.3 s: past the 3 s limit of the exchange.
     [](PanelHostile& t) { t.controller.on(type::kInfo, dripped(replyTo(type::kInfo), R"({"id":"late"})", 300ms)); },
     nullptr,
     // The client has given up on the exchange and its connection.
     [](PanelHostile& t) {
         return t.count(fake::kStatusPort, type::kInfo) >= 1 && !t.bridge->getKivoagvStatus()->hasConnected();
     },
     [](PanelHostile& t) { EXPECT_NE(t.label("lbl_login_id").text(), "late"); }},
    {"MapDrippedAByteASecond",
     // Never 3 s without a byte, yet far below any working link: given up one
     // limit after its header, long before the 300 s it would take.
     [](PanelHostile& t) {
         t.controller.on(type::kDownloadMap, dripped(replyTo(type::kDownloadMap), std::string(300, ' ') + "{}", 1s));
     },
     nullptr, [](PanelHostile& t) { return t.debugSaid("Downloadmap failed!") && t.mapRequestsEnded(); },
     [](PanelHostile& t) { EXPECT_EQ(t.ui().cmb_relocate->count(), 0); }},
    namesCase("MarkupNames", 0),
    // A megabyte: measuring or laying out that much text for a label or the
    // canvas held the GUI thread; 5 MB only makes the case slow under the
    // sanitizers, where the panel parses it.
    namesCase("HugeNames", 1024 * 1024),
    // A map with positions past any site: not drawn, and the map page with
    // the vehicle on it painted.
    {"FarMapPositions", [](PanelHostile& t) { t.controller.reply(type::kDownloadMap, farHall()); },
     [](PanelHostile& t) { t.showMapPage(); },
     [](PanelHostile& t) { return t.mapRequestsEnded() && t.marks().size() == 3; },
     [](PanelHostile& t) {
         EXPECT_TRUE(t.waitCycles(1));
         t.expectMapPaintedSanely();
         EXPECT_TRUE(t.debugSaid("Map canvas: 4 positions of the map lie more than 1e+06 m from its origin and are "
                                 "not drawn"));
     }},
    {"FarPose", nullptr,
     [](PanelHostile& t) {
         t.controller.reply(type::kLocation, R"({"x":1e306,"y":-1e306,"angle":1e306,"ret_code":0})");
         t.showMapPage();
     },
     [](PanelHostile& t) {
         return t.mapRequestsEnded() && t.marks().size() == 3 &&
                t.debugSaid("Map canvas: a position more than 1e+06 m from the map's origin is not drawn");
     },
     [](PanelHostile& t) {
         EXPECT_TRUE(t.waitCycles(2));
         t.expectMapPaintedSanely();
     }},
    // Cut for drawing, with one line; the safety measurement still takes all.
    {"WideScan", [](PanelHostile& t) { t.controller.reply(type::kLaser, wideScan(30000)); },
     [](PanelHostile& t) { t.showMapPage(); },
     [](PanelHostile& t) {
         return t.mapRequestsEnded() && t.debugSaid("Map canvas: a laser scan of more than 20000 beams per laser; "
                                                    "only the first 20000 are drawn");
     },
     [](PanelHostile& t) {
         // Another scan drawn; parsing one takes long under the sanitizers.
         const std::size_t scans = t.count(fake::kStatusPort, type::kLaser);
         EXPECT_TRUE(waitUntil([&] { return t.count(fake::kStatusPort, type::kLaser) >= scans + 2; }, 30s));
         t.expectMapPaintedSanely();
         // Said once while such scans come.
         const std::vector<std::string> lines = t.debug.lines();
         EXPECT_EQ(
             std::count_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("Map canvas: a laser scan", 0) == 0; }),
             1);
     }},
    // A grid of one cell per row: refused, not gigabytes of rows.
    {"TallNarrowMap",
     [](PanelHostile& t) {
         t.controller.reply(type::kDownloadMap,
                            R"({"header":{"mapName":"hall","minPos":{"x":0,"y":0},)"
                            R"("maxPos":{"x":0.15,"y":4990000}},"normalPosList":[{"x":0.05,"y":1}]})");
     },
     nullptr,
     [](PanelHostile& t) {
         return t.mapRequestsEnded() &&
                t.debugSaid("Safety grid not built: map bounds 0 0 0.15 4.99e+06 resolution 0.1");
     },
     [](PanelHostile& t) { EXPECT_TRUE(t.waitCycles(1)); }},
    // A reply past the bound of its kind is a broken stream: the client lets
    // the connection go, and is connected again.
    {"OversizeReply",
     [](PanelHostile& t) {
         t.controller.reply(type::kLaser, zeros(SocketClient::kMaxFrameLength + 1));
         t.connectionsBefore = t.statusConnections();
     },
     nullptr,
     [](PanelHostile& t) {
         return t.count(fake::kStatusPort, type::kLaser) >= 2 && t.statusConnections() >= t.connectionsBefore + 2;
     },
     [](PanelHostile& t) {
         t.controller.reply(type::kLaser, kScan);
         const std::size_t lasers = t.count(fake::kStatusPort, type::kLaser);
         EXPECT_TRUE(waitUntil([&] { return t.count(fake::kStatusPort, type::kLaser) >= lasers + 2; }))
             << "served again";
     }},
    // Stray bytes on the push stream: the listener drops the connection at
    // the first header without its fixed bytes, and takes records again on
    // the next.
    {"StrayPushBytes", nullptr,
     [](PanelHostile& t) {
         t.controller.send(fake::kPushPort, {fake::raw("abc")});
         t.controller.startStreaming(
             fake::kPushPort,
             [](std::uint64_t n) {
                 return fake::frame(type::kPush, R"({"current_station":"after-)" + std::to_string(n) + R"("})");
             },
             std::chrono::milliseconds(100));
     },
     [](PanelHostile& t) { return t.label("lbl_current_station").text().startsWith("after-"); },
     [](PanelHostile& t) {
         t.controller.stopStreaming();
         EXPECT_TRUE(t.bridge->getKivoagvPush()->hasConnected());
     }},
    {"ManyAlarms", [](PanelHostile& t) { t.preparePush(manyAlarms(kAlarms)); },
     [](PanelHostile& t) { t.sendPreparedPush(); },
     [](PanelHostile& t) {
         return t.ui().pbn_errors->text() == QString("errors (%1)").arg(4 * kAlarms) &&
                !t.ui().txb_log->toPlainText().isEmpty();
     },
     [](PanelHostile& t) {
         const QStringList lines = t.ui().txb_log->toPlainText().split('\n', Qt::SkipEmptyParts);
         ASSERT_EQ(lines.size(), panel_status::kHistoryLimit);
         // Only fatals are kept, the newest of them: the last on top.
         EXPECT_TRUE(lines.first().endsWith(QString("[%1][times:1][fatal] a").arg(kAlarms - 1)))
             << lines.first().toStdString();
         EXPECT_TRUE(
             lines.last().endsWith(QString("[%1][times:1][fatal] a").arg(kAlarms - panel_status::kHistoryLimit)))
             << lines.last().toStdString();
     }},
};

TEST_P(PanelHostile, NeitherCrashesNorHoldsTheGuiThread)
{
    const Case& c = GetParam();
    if (c.before) c.before(*this);
    KivoAgvWidget& p = connectedPanel();
    p.show();
    Access::dataTimer(p)->start(500);
    Access::mapTimer(p)->start(500);
    GapProbe probe(20ms);

    if (c.during) c.during(*this);
    ASSERT_TRUE(waitUntil([&] { return c.done(*this); }, 10s));

    EXPECT_LT(probe.longest(), kNeverHeldFor) << "on the clock: " << probe.longestOnClock().count() << " ms";
    RecordProperty("longest_gap_ms", static_cast<int>(probe.longest().count()));
    RecordProperty("longest_gap_on_clock_ms", static_cast<int>(probe.longestOnClock().count()));
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Vehicle, PanelHostile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
