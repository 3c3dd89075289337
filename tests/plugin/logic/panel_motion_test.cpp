/*
 * Tests the panel_motion functions that make the map page's decisions apart from the widget. They
 * cover jog and go-to-target requests, pause and continue, relocation lookup and the relocation
 * watch's steps, the map list, first-map timing, map preparation, digital output requests,
 * translation contexts and failure lines. Most tests feed table cases to these functions. One
 * sends go-target requests through a KivoagvTask to a fake controller on the task port and checks
 * the JSON body that arrives. stations() supplies a shared point list with a repeated name, a case
 * variant and a non-ASCII name.
 */
#include "logic/panel_motion.h"

#include "fake_controller.h"
#include "translation_probe.h"

#include <vehicle_client/kivoagv_task.h>
#include <vehicle_client/vehicle_api.h>

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

// Which request each map page button sends and what the map list and the
// relocation watch show, without the panel.

using namespace panel_motion;

namespace {

// Builds a LocationMark point with the given name, position and direction.
AdvancedPoint point(const std::string& name, double x, double y, double dir)
{
    AdvancedPoint p;
    p.className = "LocationMark";
    p.instanceName = name;
    p.pos = MapPos{x, y};
    p.dir = dir;
    return p;
}

AgvMapDataType stations()
{
    AgvMapDataType map;
    map.ret_code = 0;
    // "LM1" appears at indexes 0 and 2, so lookups can be checked to pick the first, and "lm1"
    // differs from it only by case.
    map.advancedPointList = {point("LM1", 1, 2, 0.5), point("CP", -3, 4, -1), point("LM1", 9, 9, 9),
                             point("lm1", 5, 6, 1.5), point("充电点", 7, 8, 3.1)};
    return map;
}

} // namespace

TEST(PanelMotion, JogRequests)
{
    struct Case {
        Jog jog;
        double vx, vy, w;
    };
    // Clockwise sends the positive angular speed.
    for (const Case& c : std::vector<Case>{{Jog::Forward, 0.3, 0, 0},
                                           {Jog::Backward, -0.3, 0, 0},
                                           {Jog::Clockwise, 0, 0, 0.5},
                                           {Jog::AntiClockwise, 0, 0, -0.5}}) {
        // The second argument is the linear speed and the third the angular speed: forward and
        // backward put ±0.3 in vx, the two turns put ±0.5 in w, and vy stays 0.
        const Motion m = jogMotion(c.jog, 0.3, 0.5);
        EXPECT_EQ(m.vx, c.vx) << int(c.jog);
        EXPECT_EQ(m.vy, c.vy) << int(c.jog);
        EXPECT_EQ(m.w, c.w) << int(c.jog);
    }
}

TEST(PanelMotion, MoveToTargetMethod)
{
    const std::vector<std::pair<QString, std::string>> cases = {
        {"default", ""}, {"forward", "forward"}, {"backward", "backward"}, {"Forward", ""}, {"", ""}, {"forward ", ""},
    };
    // Only the exact words "forward" and "backward" pass through as the method; "default", a
    // capital letter, an empty text or a trailing space all give an empty method.
    for (const auto& [direction, method] : cases) {
        const GoTarget target = goTarget(QString::fromUtf8("充电点"), direction);
        EXPECT_EQ(target.method, method) << direction.toStdString();
        EXPECT_EQ(target.id, "充电点");
        // Every limit is set to the int minimum, and the wire test shows such limits never appear
        // in the request body.
        for (double limit : {target.maxSpeed, target.maxWSpeed, target.maxAcc, target.maxWAcc})
            EXPECT_EQ(limit, double(std::numeric_limits<int>::min()));
    }
}

// On the wire: no limit is ever given, and "default" sends no method.
TEST(PanelMotion, MoveToTargetOnTheWire)
{
    // The fake controller listens on the task port only and answers every go-target request with
    // ret_code 0.
    fake::FakeController controller({fake::kTaskPort});
    controller.reply(vehicle_api::task::kGoTarget, R"({"ret_code":0})");
    std::ostringstream log;
    KivoagvTask task;
    task.setLogger(&log);
    // connect returns 0 on success; the rest of the test depends on it.
    ASSERT_EQ(task.connect(controller.address()), 0);

    const std::vector<std::pair<QString, std::string>> cases = {
        {"default", R"({"id":"LM1"})"},
        {"forward", R"({"id":"LM1","method":"forward"})"},
        {"backward", R"({"id":"LM1","method":"backward"})"},
    };
    for (const auto& [direction, body] : cases) {
        // Clearing makes received().at(0) this case's request and not an earlier one.
        controller.clearReceived();
        const GoTarget t = goTarget("LM1", direction);
        EXPECT_EQ(task.robot_task_gotarget_req(t.id, t.maxSpeed, t.maxWSpeed, t.maxAcc, t.maxWAcc, t.method), 0);
        ASSERT_TRUE(controller.waitReceived(1));
        // An empty method leaves the "method" key out of the body, and the limits are always
        // absent.
        EXPECT_EQ(controller.received().at(0).body, body) << direction.toStdString();
    }
}

TEST(PanelMotion, PauseAndContinue)
{
    // The button text is matched exactly: other capitalisations, empty text and a trailing space
    // give None.
    EXPECT_EQ(navigationToggle("pause"), NavigationToggle::Pause);
    EXPECT_EQ(navigationToggle("continue"), NavigationToggle::Resume);
    for (const char* other : {"Pause", "", "cancel", "continue "})
        EXPECT_EQ(navigationToggle(other), NavigationToggle::None);

    EXPECT_EQ(navigationToggleText(NavigationToggle::Pause, 0), QString("continue"));
    EXPECT_EQ(navigationToggleText(NavigationToggle::Resume, 0), QString("pause"));
    // On a non-zero result the toggle returns no text, so the button keeps what it showed; None
    // gives no text even on 0.
    EXPECT_FALSE(navigationToggleText(NavigationToggle::Pause, -1));
    EXPECT_FALSE(navigationToggleText(NavigationToggle::Resume, 1));
    EXPECT_FALSE(navigationToggleText(NavigationToggle::None, 0));

    // Back to "pause" once the state read has nothing left to pause or resume.
    EXPECT_EQ(pauseText(), QString("pause"));
    // These five states count as settled, so the button goes back to "pause"; RUNNING, SUSPENDED
    // and unknown texts do not.
    for (const char* settled : {"NONE", "WAITING", "COMPLETED", "FAILED", "CANCELED"})
        EXPECT_TRUE(navigationSettled(settled)) << settled;
    for (const char* other : {"RUNNING", "SUSPENDED", "", "-1", "UNKNOWN"})
        EXPECT_FALSE(navigationSettled(other)) << other;
    EXPECT_TRUE(navigationUnderWay(2));
    EXPECT_TRUE(navigationUnderWay(3));
    // Of the statuses checked, only 2 and 3 count as under way.
    for (int status : {-1, 0, 1, 4, 5, 6, 7}) EXPECT_FALSE(navigationUnderWay(status)) << status;
}

TEST(PanelMotion, RelocationTarget)
{
    const AgvMapDataType map = stations();
    struct Case {
        QString name;
        bool found;
        double x, y, angle;
    };
    const std::vector<Case> cases = {
        {"LM1", true, 1, 2, 0.5}, // the first of two
        {"lm1", true, 5, 6, 1.5}, // case counts
        {QString::fromUtf8("充电点"), true, 7, 8, 3.1},
        {"LM", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The name must match exactly, case included, and the first point with it wins; a prefix
        // such as "LM" matches nothing.
        const std::optional<Relocation> r = relocationTarget(map, c.name);
        ASSERT_EQ(bool(r), c.found);
        if (!r) continue;
        EXPECT_EQ(r->x, c.x);
        EXPECT_EQ(r->y, c.y);
        EXPECT_EQ(r->angle, c.angle);
        // Every found target is a plain position, never the home one.
        EXPECT_FALSE(r->home);
    }
    // A map without points yields no target.
    EXPECT_FALSE(relocationTarget(AgvMapDataType{}, "LM1"));
}

TEST(PanelMotion, RelocationWatch)
{
    struct Case {
        int status;
        std::optional<QString> text;
        std::optional<bool> confirmEnabled;
        WatchNext next;
    };
    // Statuses 0 and 1 end the watch and keep confirm disabled, 2 keeps polling, 3 asks the
    // operator; the start status and any unknown status change nothing and keep polling.
    const std::vector<Case> cases = {
        {0, QString("relocate failed"), false, WatchNext::End},
        {1, QString("relocate succ"), false, WatchNext::End},
        {2, QString("relocating..."), false, WatchNext::GoOn},
        {3, QString("relocate finish"), std::nullopt, WatchNext::Ask},
        {kWatchStartStatus, std::nullopt, std::nullopt, WatchNext::GoOn},
        {4, std::nullopt, std::nullopt, WatchNext::GoOn},
        {std::numeric_limits<int>::min(), std::nullopt, std::nullopt, WatchNext::GoOn},
    };
    for (const Case& c : cases) {
        const WatchStep step = relocationWatchStep(c.status);
        EXPECT_EQ(step.statusText, c.text) << c.status;
        EXPECT_EQ(step.confirmEnabled, c.confirmEnabled) << c.status;
        EXPECT_EQ(step.next, c.next) << c.status;
        // No status alone sends a confirmation; only the operator's yes does.
        EXPECT_FALSE(step.sendConfirmation) << c.status;
    }

    // Yes sends the confirmation and keeps watching without touching text or button.
    const WatchStep yes = relocationAnswer(true);
    EXPECT_TRUE(yes.sendConfirmation);
    EXPECT_EQ(yes.next, WatchNext::GoOn);
    EXPECT_FALSE(yes.statusText);
    EXPECT_FALSE(yes.confirmEnabled);

    // No ends the watch, reports the refusal and re-enables confirm so the operator can try again.
    const WatchStep no = relocationAnswer(false);
    EXPECT_FALSE(no.sendConfirmation);
    EXPECT_EQ(no.next, WatchNext::End);
    EXPECT_EQ(no.statusText, QString("relocate unconfirm"));
    EXPECT_EQ(no.confirmEnabled, true);

    EXPECT_EQ(relocationQuestionTitle(), "title");
    EXPECT_EQ(relocationQuestion(), "the agv position is correct?");
}

TEST(PanelMotion, MapList)
{
    struct Case {
        const char* what;
        std::vector<std::string> maps;
        std::string current;
        int selected;
    };
    const std::vector<Case> cases = {
        {"exact match", {"hall", "Depot", "yard"}, "Depot", 1},
        {"case counts", {"depot", "DEPOT"}, "Depot", -1},
        {"the first of equal names", {"a", "Depot", "Depot"}, "Depot", 1},
        {"absent", {"hall"}, "yard", -1},
        {"no maps", {}, "yard", -1},
        {"no current map", {"hall"}, "", -1},
        {"a prefix is not a match", {"Depot-2", "Depot"}, "Depot", 1},
        {"UTF-8 names", {"工厂", "仓库"}, "仓库", 1},
    };
    // selected is the index of the first exact, case-sensitive match of the current map, or -1
    // when there is none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RobotStatusMap reply;
        reply.ret_code = 0;
        reply.maps = c.maps;
        reply.current_map = c.current;
        const std::optional<MapList> list = mapList(reply);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->names.size(), int(c.maps.size()));
        for (std::size_t i = 0; i < c.maps.size(); ++i) EXPECT_EQ(list->names[int(i)].toStdString(), c.maps[i]);
        EXPECT_EQ(list->current.toStdString(), c.current);
        EXPECT_EQ(list->selected, c.selected);
    }

    // A failed reply yields no list even when it carries maps, and the failure text quotes the
    // code.
    RobotStatusMap failed;
    failed.ret_code = -1;
    failed.maps = {"hall"};
    EXPECT_FALSE(mapList(failed));
    EXPECT_EQ(mapListFailure(-1), "ret = -1");
}

TEST(PanelMotion, AdvancedPointNames)
{
    // Names keep the map's order, duplicates included.
    EXPECT_EQ(advancedPointNames(stations()), QStringList({"LM1", "CP", "LM1", "lm1", QString::fromUtf8("充电点")}));
    EXPECT_TRUE(advancedPointNames(AgvMapDataType{}).isEmpty());
}

// The first map is tried when one is still wanted, the vehicle names its
// map and no map request runs: at once, then no sooner than 5 s after the
// last try.
TEST(PanelMotion, FirstMapDue)
{
    using namespace std::chrono;
    // One fixed now makes the 5 s edge exact: 4999 ms after a try is not due, 5 s is.
    const steady_clock::time_point now = steady_clock::now();
    const std::optional<steady_clock::time_point> never;
    const struct {
        bool pending;
        const char* map;
        bool running;
        std::optional<steady_clock::time_point> lastTry;
        bool due;
    } cases[] = {
        {true, "hall", false, never, true},
        {false, "hall", false, never, false},
        {true, "", false, never, false},
        {true, "hall", true, never, false},
        {true, "hall", false, now - 4999ms, false},
        {true, "hall", false, now - 5s, true},
        {true, "hall", true, now - 9s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstMapDue(c.pending, QString::fromLatin1(c.map), c.running, c.lastTry, now), c.due)
            << c.pending << " '" << c.map << "' " << c.running << " "
            << (c.lastTry ? duration_cast<milliseconds>(now - *c.lastTry).count() : -1);
}

// What the download hands the GUI thread: the map twice, its grid and its
// point names.
TEST(PanelMotion, PreparedMap)
{
    AgvMapDataType map;
    map.header.minPos = MapPos{0, 0};
    map.header.maxPos = MapPos{1, 1};
    map.normalPosList = {MapPos{0.55, 0.25}};
    AdvancedPoint point;
    point.instanceName = "LM1";
    map.advancedPointList = {point};

    // The bounds (0,0)–(1,1) at 0.1 per cell give 10 rows; x 0.55 falls in column 5 and y 0.25 in
    // row 2.
    const PreparedMap prepared = prepareMap(map, 0.1, 1);

    EXPECT_EQ(prepared.map.normalPosList.size(), 1u);
    EXPECT_EQ(prepared.toDraw.normalPosList.size(), 1u);
    ASSERT_EQ(prepared.grid.size(), 10u);
    EXPECT_EQ(prepared.grid[2][5], 1);
    EXPECT_EQ(prepared.pointNames, QStringList({"LM1"}));
    EXPECT_EQ(loadMapFailure(QStringLiteral("yard")), "Load map \"yard\" failed!");
}

TEST(PanelMotion, DigitalOutputRequest)
{
    RobotPushData push;
    // The three outputs read true, false, true, and their first field is 0 for all three.
    for (bool status : {true, false, true}) push.DO.push_back(DigitalIOStatus{0, "", status, true});

    const std::vector<std::pair<int, std::optional<bool>>> cases = {
        {0, false}, {1, true}, {2, false}, {3, std::nullopt}, {9, std::nullopt}, {-1, std::nullopt},
    };
    // The request's id is the output number asked for and its status the opposite of that output's
    // current one; numbers outside the list give none.
    for (const auto& [output, status] : cases) {
        const std::optional<SetDo> request = setDoRequest(push, output);
        ASSERT_EQ(bool(request), bool(status)) << output;
        if (!request) continue;
        EXPECT_EQ(request->id, output);
        EXPECT_EQ(request->status, *status) << output;
    }
    // A push with no outputs gives no request for any number.
    EXPECT_FALSE(setDoRequest(RobotPushData{}, 0));
}

// Texts come back in the panel's context, and decisions on widget texts
// follow the translation that set them.
TEST(PanelMotion, TranslationContexts)
{
    // While the probe lives, panel() returns the text as translated in the KivoAgvWidget context.
    const TranslationProbe probe;
    const auto panel = [](const char* source) { return TranslationProbe::in("KivoAgvWidget", source); };

    EXPECT_EQ(navigationToggle(panel("pause")), NavigationToggle::Pause);
    EXPECT_EQ(navigationToggle(panel("continue")), NavigationToggle::Resume);
    // Decisions compare against the translated text, so the plain source word no longer matches
    // once a translation applies.
    EXPECT_EQ(navigationToggle("pause"), NavigationToggle::None);
    EXPECT_EQ(navigationToggleText(NavigationToggle::Pause, 0), panel("continue"));
    EXPECT_EQ(navigationToggleText(NavigationToggle::Resume, 0), panel("pause"));

    // The method sent stays the untranslated word.
    EXPECT_EQ(goTarget("LM1", panel("forward")).method, "forward");
    EXPECT_EQ(goTarget("LM1", panel("backward")).method, "backward");
    EXPECT_EQ(goTarget("LM1", panel("default")).method, "");

    EXPECT_EQ(relocationWatchStep(2).statusText, panel("relocating..."));
    EXPECT_EQ(relocationAnswer(false).statusText, panel("relocate unconfirm"));
    EXPECT_EQ(relocationQuestionTitle(), panel("title"));
    EXPECT_EQ(relocationQuestion(), panel("the agv position is correct?"));
}

// What the operator reads of a failed command: the command, then why, in
// plain words; text from elsewhere stays as it came, "%2" in a name included.
TEST(PanelMotion, CommandFailureLines)
{
    struct Case {
        const char* what;
        int result;
        std::string error;
        const char* line;
    };
    // Known socket errors become plain reasons, an empty error reports the refusal with its code,
    // and any other error text is appended verbatim.
    const Case cases[] = {
        {"Pause", -1, "", "Pause failed: the vehicle refused it (-1)"},
        {"Output DO3", 40002, "", "Output DO3 failed: the vehicle refused it (40002)"},
        {"Jog", -1, "SocketClient client has not logined", "Jog failed: not connected to the vehicle"},
        {"Cancel", -1, "SocketClient client socket has not open", "Cancel failed: not connected to the vehicle"},
        {"Move to LM2", -1, "SocketClient client read failed", "Move to LM2 failed: no answer from the vehicle"},
        {"Stop", -1, "SocketClient client send failed", "Stop failed: the connection to the vehicle broke"},
        {"Move to %2", -1, "[json.exception.parse_error.101] <b>x</b>",
         "Move to %2 failed: [json.exception.parse_error.101] <b>x</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(commandFailure(c.what, c.result, c.error), c.line);
    }
    EXPECT_EQ(connectFailure("10.1.2.3", -1), "Connect to 10.1.2.3 failed: the vehicle cannot be reached");
    // kNoAddress gives its own reason, distinct from an unreachable address.
    EXPECT_EQ(connectFailure("agv.local", kNoAddress), "Connect to agv.local failed: no numeric IPv4 address");
}
