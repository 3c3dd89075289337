#include "box_responder.h"
#include "gap_probe.h"
#include "panel_at_work.h"

#include "panel/display_text.h"

#include <QComboBox>
#include <QLabel>
#include <QTextBrowser>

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

// The labels that show a name from the vehicle.
const char* const kNameLabels[] = {"lbl_current_station", "lbl_current_map",    "lbl_vehicle_id",
                                   "lbl_login_id",        "lbl_login_agv_name", "lbl_login_map_name",
                                   "lbl_agv_current_map"};

class PanelHostile;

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
    bool mapRequestsEnded() { return ui().pbn_download_map->isEnabledTo(ui().wd_robot_map); }
    bool debugSaid(const std::string& line) { return contains(debug.lines(), line); }
    void sendPush(const std::string& body) { controller.send(fake::kPushPort, {fake::frame(type::kPush, body)}); }

    // Every name the vehicle sends, in the info reply, the map list, the map
    // and the push record, is `name`; a fatal alarm is described by it.
    void nameEverything(const std::string& name)
    {
        const json info = {{"id", name}, {"model", name}, {"current_map", name}, {"ret_code", 0}};
        controller.reply(type::kInfo, info.dump());
        const json list = {{"current_map", name}, {"maps", {name, "hall"}}, {"ret_code", 0}};
        controller.reply(type::kMapList, list.dump());
        json map = json::parse(kHallMap);
        map["advancedPointList"][0]["instanceName"] = name;
        controller.reply(type::kDownloadMap, map.dump());
    }
    // Made before the panel runs: building a large frame on the GUI thread
    // would stall it in the test's own hands.
    void preparePush(const std::string& body) { pendingPush = fake::frame(type::kPush, body); }
    // From the controller's own thread: a large frame takes the writer as
    // long as the panel's listener takes to read it.
    void sendPreparedPush()
    {
        controller.startStreaming(fake::kPushPort, [frame = pendingPush](std::uint64_t) { return frame; }, {}, 1);
    }
    void preparePushNames(const std::string& name)
    {
        const json record = {{"current_station", name},
                             {"current_map", name},
                             {"vehicle_id", name},
                             {"fatals", {{{"code", 1}, {"times", 1}, {"desc", name}}}}};
        preparePush(record.dump());
    }
    // Whether every label and list shows what the vehicle sent, plain and cut.
    void expectShown(const std::string& name, const QString& shown)
    {
        for (const char* labelName : kNameLabels) {
            SCOPED_TRACE(labelName);
            EXPECT_EQ(label(labelName).text(), shown);
            EXPECT_EQ(label(labelName).textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(items(ui().cmb_maplist), QStringList({shown, "hall"}));
        EXPECT_EQ(items(ui().cmb_advanced_point), QStringList({shown, "LM2", "CP3"}));
        EXPECT_EQ(items(ui().cmb_relocate), QStringList({shown, "LM2", "CP3"}));
        const QString line = ui().txb_log->toPlainText();
        const QString desc =
            display_text::shownText(QString::fromStdString(name), display_text::kAlarmChars);
        EXPECT_TRUE(line.endsWith("[fatal] " + desc + "\n")) << line.left(300).toStdString();
    }
    // The go-to-target and the load map send the whole name; the box of a
    // refused load map shows it plain and cut.
    void expectSentWhole(const std::string& name, const QString& shown)
    {
        ui().cmb_advanced_point->setCurrentIndex(0);
        ui().pbn_move_to_target->click();
        const std::vector<std::string> goTargets = bodies(fake::kTaskPort, type::kGoTarget);
        ASSERT_EQ(goTargets.size(), 1u);
        EXPECT_TRUE(json::parse(goTargets[0]).at("id") == name);

        controller.reply(type::kLoadMap, R"({"ret_code":-1})");
        BoxResponder responder(QMessageBox::Ok, 50ms);
        ui().cmb_maplist->setCurrentIndex(0);
        ui().pbn_loadmap->click();
        ASSERT_TRUE(waitUntil([&] { return !responder.opened().empty(); }));
        const std::vector<std::string> loads = bodies(fake::kControlPort, type::kLoadMap);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_TRUE(json::parse(loads[0]).at("map_name") == name);
        const BoxResponder::Seen box = responder.opened()[0];
        EXPECT_EQ(box.text, "Load map \"" + shown + "\" failed!");
        EXPECT_EQ(box.format, Qt::PlainText);
        EXPECT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
    }
    bool namesArrived(const QString& shown)
    {
        return mapRequestsEnded() && ui().cmb_advanced_point->count() == 3 &&
               label("lbl_current_station").text() == shown && label("lbl_login_id").text() == shown &&
               !ui().txb_log->toPlainText().isEmpty();
    }

    DebugCapture debug;
    fake::Send pendingPush;
};

Case namesCase(const char* caseName, std::string name)
{
    // Shared by the steps, and made once: the wait asks at every turn.
    const auto whole = std::make_shared<const std::string>(std::move(name));
    const QString shown = display_text::shownText(QString::fromStdString(*whole));
    return Case{
        caseName,
        [whole](PanelHostile& t) {
            t.nameEverything(*whole);
            t.preparePushNames(*whole);
        },
        [](PanelHostile& t) { t.sendPreparedPush(); },
        [shown](PanelHostile& t) { return t.namesArrived(shown); },
        [whole, shown](PanelHostile& t) {
            t.expectShown(*whole, shown);
            t.expectSentWhole(*whole, shown);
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
constexpr int kAlarms = 100000;

const std::vector<Case> kCases = {
    {"DeepInfoReply",
     [](PanelHostile& t) { t.controller.reply(type::kInfo, R"({"id":)" + nested(kDeep) + "}"); },
     nullptr,
     [](PanelHostile& t) { return t.count(fake::kStatusPort, type::kInfo) >= 3; },
     [](PanelHostile& t) {
         // Refused each time, and the polling goes on.
         EXPECT_TRUE(t.label("lbl_login_id").text().isEmpty());
         EXPECT_TRUE(t.waitCycles(1));
     }},
    {"DeepMapDownload",
     [](PanelHostile& t) { t.controller.reply(type::kDownloadMap, R"({"header":)" + nested(kDeep) + "}"); },
     nullptr,
     [](PanelHostile& t) { return t.debugSaid("Downloadmap failed!") && t.mapRequestsEnded(); },
     [](PanelHostile& t) {
         EXPECT_FALSE(Access::mapReady(*t.panel));
         EXPECT_EQ(t.ui().cmb_relocate->count(), 0);
         EXPECT_EQ(t.items(t.ui().cmb_maplist), QStringList({"Hall", "hall", "yard"}));
     }},
    {"DeepPushFrame",
     nullptr,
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
    namesCase("MarkupNames", kMarkup),
    // 5 MB: measuring or laying out that much text held the GUI thread for seconds.
    namesCase("HugeNames", kMarkup + std::string(5 * 1024 * 1024, 'n')),
    {"ManyAlarms",
     [](PanelHostile& t) { t.preparePush(manyAlarms(kAlarms)); },
     [](PanelHostile& t) { t.sendPreparedPush(); },
     [](PanelHostile& t) {
         return t.ui().pbn_errors->text() == QString("errors (%1)").arg(4 * kAlarms) &&
                !t.ui().txb_log->toPlainText().isEmpty();
     },
     [](PanelHostile& t) {
         const QStringList lines = t.ui().txb_log->toPlainText().split('\n', Qt::SkipEmptyParts);
         ASSERT_EQ(lines.size(), panel_status::kHistoryLimit);
         // The newest line on top: the last notice.
         EXPECT_TRUE(lines.first().endsWith(QString("[%1][times:1][notice] a").arg(kAlarms - 1)))
             << lines.first().toStdString();
         EXPECT_TRUE(lines.last().endsWith(QString("[%1][times:1][notice] a").arg(kAlarms - panel_status::kHistoryLimit)))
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

    // A GUI thread that waited on the vehicle would show a gap of the
    // request limit; 1 s leaves a loaded machine under sanitizers its slack.
    EXPECT_LT(probe.longest(), 1s);
    RecordProperty("longest_gap_ms", static_cast<int>(probe.longest().count()));
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Vehicle, PanelHostile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
