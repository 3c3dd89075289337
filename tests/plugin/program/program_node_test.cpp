/*
 * Tests the Kivoagv program node contribution against a recording host: which keys a new or loaded
 * node writes, how each setter turns a form entry into SI text and records one named undo step,
 * when the node counts as defined, and the exact Lua it writes. The ProgramNode fixture builds the
 * host, its data model, a bridge server and a built view in member order, then makes nodes on that
 * model. Tests that need other stored values load a fresh model and construct a node with creation
 * type 1, which keeps them. Script output is compared after withFollowerFolded replaces the
 * follower's definition with kFollower, so moveToLines lists only the lines that the cases vary.
 */
#include "built_view.h"

#include <debug_capture.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using testhost::Value;
using testhost::Write;

namespace {

using Node = KivoagvProgramNodeContribution;

class ProgramNode : public ::testing::Test {
protected:
    // Creation type 0 gives a new node that writes every default (kNewNodeWrites); 1 treats the
    // model as a saved program and writes nothing, as LoadedNodeKeepsItsStoredValues shows.
    std::shared_ptr<Node> makeNode(int creationType = 0)
    {
        return std::make_shared<Node>(host, view, model, testhost::Host::context(creationType), bridge);
    }
    // Writes made since the last call.
    std::vector<Write> newWrites()
    {
        std::vector<Write> writes = model->writes();
        // Clearing here is what lets EachSetterIsOneUndoableStep separate one setter's writes from
        // the next one's.
        model->clearWrites();
        return writes;
    }
    std::vector<std::string> script(Node& node)
    {
        auto writer = std::make_shared<testhost::LuaScriptWriter>();
        node.generateScript(writer);
        // Every block the node opens (function, if, while) must be closed, or the output would not
        // be valid Lua.
        EXPECT_EQ(writer->openBlocks(), 0u);
        return writer->lines();
    }

    // Members initialise in declaration order: built needs host and bridge above it and view is
    // cast from built.view, so moving these would read members not yet constructed.
    std::shared_ptr<testhost::Host> host = testhost::Host::create();
    std::shared_ptr<testhost::RecordingDataModel> model = host->newDataModel();
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
    BuiltView built{host, bridge};
    KivoagvProgramNodeViewPtr view = std::dynamic_pointer_cast<KivoagvProgramNodeView>(built.view);
};

// The exact sequence a creation-type-0 node writes in its constructor; the test compares it whole,
// so adding or reordering an attribute breaks it. Text settings start empty, which the node treats
// as not set.
const std::vector<Write> kNewNodeWrites = {
    {"move_to_command", false},
    {"advanced_point", std::string()},
    {"direction", std::string()},
    {"advanced_setting_command", false},
    {"speed", std::string()},
    {"acc", std::string()},
    {"wspeed", std::string()},
    {"wacc", std::string()},
    {"safe_detect_command", false},
    {"safe_detect_on_or_off", std::string()},
    {"safe_detect_stop_dist", std::string()},
    {"safe_detect_slow_dist", std::string()},
    {"program_node_is_defined", false},
};

TEST_F(ProgramNode, NewNodeWritesEveryDefaultInOrder)
{
    // Capture starts before construction so any debug line from the constructor is caught; a new
    // node logs nothing.
    DebugCapture debug;
    auto node = makeNode(0);
    EXPECT_EQ(model->writes(), kNewNodeWrites);
    EXPECT_TRUE(debug.lines().empty());
    EXPECT_EQ(node->get_expression(), nullptr);
    EXPECT_FALSE(node->isDefined());
    EXPECT_EQ(node->getTitle(), "Kivoagv");
}

TEST_F(ProgramNode, LoadedNodeKeepsItsStoredValues)
{
    const std::map<std::string, Value> stored = {{"move_to_command", true},
                                                 {"advanced_point", std::string("LM12")},
                                                 {"direction", std::string("backward")},
                                                 {"speed", std::string("0.5")},
                                                 {"program_node_is_defined", true}};
    // Stored before construction so the creation-type-1 node finds them; only five keys are
    // present, so the rest must come from attribute defaults without being written.
    model->load(stored);
    DebugCapture debug;
    auto node = makeNode(1);

    EXPECT_TRUE(model->writes().empty());
    // The model holds exactly what was loaded: reading defaults added no keys.
    EXPECT_EQ(model->values(), stored);
    EXPECT_EQ(debug.lines(), std::vector<std::string>{"加载 Agv program 保存本地的程序"});
    EXPECT_TRUE(node->get_move_to_command());
    EXPECT_EQ(node->get_speed(), "0.5");
    EXPECT_EQ(node->get_wacc(), ""); // absent: the default
    EXPECT_TRUE(node->isDefined());
    // Move To title: "Kivoagv", two spaces, "Move To: ", then the point and the direction
    // separated by one space.
    EXPECT_EQ(node->getTitle(), "Kivoagv  Move To: LM12 backward");
}

TEST_F(ProgramNode, OpenViewWritesItsDebugLine)
{
    auto node = makeNode();
    // Capture starts after makeNode so only openView's line counts; closeView adds none.
    DebugCapture debug;
    node->openView();
    node->closeView();
    EXPECT_EQ(debug.lines(), std::vector<std::string>{"KivoagvProgramNodeContribution::openView()"});
}

// The host's container may delete the view while nodes still hold it.
TEST_F(ProgramNode, OpenViewAfterTheViewIsGone)
{
    auto node = makeNode();
    built.shown->show(node);
    // Resetting the container deletes the view widget, which the QPointer then reports as null;
    // openView still runs and logs with the view gone.
    built.destroyView();
    ASSERT_TRUE(built.widget.isNull());
    DebugCapture debug;
    node->openView();
    EXPECT_EQ(debug.lines(), std::vector<std::string>{"KivoagvProgramNodeContribution::openView()"});
}

TEST_F(ProgramNode, TitleFollowsTheCommand)
{
    auto node = makeNode();
    node->setAdvancedPoint("LM3");
    node->setDirection("default");
    node->setSateDetect_OnOrOff("false");
    // Point, direction and on/off values alone leave the plain title while no command is chosen.
    EXPECT_EQ(node->getTitle(), "Kivoagv");
    node->setMovetoCommand();
    EXPECT_EQ(node->getTitle(), "Kivoagv  Move To: LM3 default");
    node->setSafeDetectCommand();
    // Safe Detect title: "Kivoagv Safe Detect " with one space, then the stored on/off text.
    EXPECT_EQ(node->getTitle(), "Kivoagv Safe Detect false");
}

// name is both the undo step name each write must carry and the trace label; writes lists the keys
// and values in the order the setter must write them.
struct SetterCase {
    const char* name;
    std::function<void(Node&)> edit;
    std::vector<std::pair<std::string, Value>> writes;
};

// Each setter is one step under its own name; undoing it puts every key back.
TEST_F(ProgramNode, EachSetterIsOneUndoableStep)
{
    // setDirection writes only its key with no defined flag; setAdvancedSettingCommand(true)
    // writes the flag false and false writes it true. Angles are stored in radians: 90 gives
    // 1.5708 (90·π/180) and 180 gives 3.14159.
    const std::vector<SetterCase> cases = {
        {"setMovetoCommand",
         [](Node& n) { n.setMovetoCommand(); },
         {{"move_to_command", true}, {"safe_detect_command", false}, {"program_node_is_defined", false}}},
        {"setAdvancedPoint",
         [](Node& n) { n.setAdvancedPoint("LM7"); },
         {{"advanced_point", std::string("LM7")}, {"program_node_is_defined", true}}},
        {"setDirection", [](Node& n) { n.setDirection("forward"); }, {{"direction", std::string("forward")}}},
        {"setAdvancedSettingCommand",
         [](Node& n) { n.setAdvancedSettingCommand(true); },
         {{"advanced_setting_command", true}, {"program_node_is_defined", false}}},
        {"setAdvancedSettingCommand",
         [](Node& n) { n.setAdvancedSettingCommand(false); },
         {{"advanced_setting_command", false}, {"program_node_is_defined", true}}},
        {"setSpeed",
         [](Node& n) { n.setSpeed("0.8"); },
         {{"speed", std::string("0.8")}, {"program_node_is_defined", true}}},
        {"setAcc",
         [](Node& n) { n.setAcc("1.25"); },
         {{"acc", std::string("1.25")}, {"program_node_is_defined", true}}},
        {"setWspeed",
         [](Node& n) { n.setWspeed("90"); },
         {{"wspeed", std::string("1.5708")}, {"program_node_is_defined", true}}},
        {"setWacc",
         [](Node& n) { n.setWacc("180"); },
         {{"wacc", std::string("3.14159")}, {"program_node_is_defined", true}}},
        {"setSafeDetectCommand",
         [](Node& n) { n.setSafeDetectCommand(); },
         {{"safe_detect_command", true}, {"move_to_command", false}, {"program_node_is_defined", false}}},
        {"setSateDetect_OnOrOff",
         [](Node& n) { n.setSateDetect_OnOrOff("false"); },
         {{"safe_detect_on_or_off", std::string("false")}, {"program_node_is_defined", true}}},
        {"setSafeDetectStopDist",
         [](Node& n) { n.setSafeDetectStopDist("1.5"); },
         {{"safe_detect_stop_dist", std::string("1.5")}, {"program_node_is_defined", true}}},
        {"setSafeDetectSlowDist",
         [](Node& n) { n.setSafeDetectSlowDist("2.5"); },
         {{"safe_detect_slow_dist", std::string("2.5")}, {"program_node_is_defined", true}}},
    };

    auto node = makeNode();
    // A node part-way through editing, so that undo has values to bring back.
    node->set_move_to_command(true);
    node->set_safe_detect_command(false);
    node->set_advanced_point("LM1");
    node->set_speed("0.3");
    node->set_advanced_setting_command(true);
    node->set_program_node_is_defined(true);
    // Starts the first case with an empty recording.
    model->clearWrites();
    ASSERT_TRUE(host->undo().stepNames().empty()) << "plain accessors record nothing";

    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Snapshot of every stored key, compared after undo.
        const auto before = model->values();
        const auto steps = host->undo().stepNames().size();

        c.edit(*node);

        const auto names = host->undo().stepNames();
        // Exactly one new step per setter call, however many keys it writes.
        ASSERT_EQ(names.size(), steps + 1);
        EXPECT_EQ(names.back(), c.name);
        const std::vector<Write> writes = newWrites();
        ASSERT_EQ(writes.size(), c.writes.size());
        // Each write carries the setter's name and the first write's step id, so all of them undo
        // together.
        for (std::size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].key, c.writes[i].first);
            EXPECT_EQ(writes[i].value, c.writes[i].second) << writes[i];
            EXPECT_EQ(writes[i].stepName, c.name);
            EXPECT_EQ(writes[i].step, writes.front().step);
        }

        // Undo must bring back every key the setter touched; after setSafeDetectCommand,
        // move_to_command returns to true. Each case is undone before the next, so all of them
        // start from the same state.
        EXPECT_TRUE(host->undo().undo());
        EXPECT_EQ(model->values(), before);
    }
}

TEST_F(ProgramNode, CommandsExcludeEachOtherAndKeepTheOtherValues)
{
    auto node = makeNode();
    node->setMovetoCommand();
    node->setAdvancedPoint("LM2");
    node->setDirection("backward");
    node->setAdvancedSettingCommand(true);
    node->setSpeed("0.6");
    node->setWacc("45");
    node->setSateDetect_OnOrOff("true");
    node->setSafeDetectStopDist("0.7");
    node->setSafeDetectSlowDist("1.4");

    // Everything except the two command flags and the defined flag, which are the only keys a
    // command switch may change.
    auto others = [&] {
        auto values = model->values();
        for (const char* key : {"move_to_command", "safe_detect_command", "program_node_is_defined"}) values.erase(key);
        return values;
    };
    const auto kept = others();

    // Switching command clears only the other command and writes the defined flag false, so point,
    // limits and safe-detect values survive the switch.
    node->setSafeDetectCommand();
    EXPECT_FALSE(node->get_move_to_command());
    EXPECT_TRUE(node->get_safe_detect_command());
    EXPECT_FALSE(node->isDefined());
    EXPECT_EQ(others(), kept);

    node->setMovetoCommand();
    EXPECT_TRUE(node->get_move_to_command());
    EXPECT_FALSE(node->get_safe_detect_command());
    EXPECT_EQ(others(), kept);
}

TEST_F(ProgramNode, DefinedFollowsTheAdvancedSettingsAndLimits)
{
    auto node = makeNode();
    node->setMovetoCommand();
    // Move To with no point is not defined.
    EXPECT_FALSE(node->isDefined());
    node->setAdvancedPoint("LM1");
    EXPECT_TRUE(node->isDefined());
    node->setAdvancedSettingCommand(true);
    // Turning advanced settings on writes the flag false until another setter writes it true
    // again.
    EXPECT_FALSE(node->isDefined());
    node->setAdvancedSettingCommand(false);
    EXPECT_TRUE(node->isDefined());
    node->setAdvancedSettingCommand(true);
    node->setWspeed("");
    // setWspeed writes the flag true, and an empty speed counts as not set, so the node is defined
    // again.
    EXPECT_TRUE(node->isDefined());
}

// what labels the trace; stored is the whole model for that case, and defined is what isDefined
// must give.
struct DefinedCase {
    const char* what;
    std::map<std::string, Value> stored;
    bool defined;
};

// Only a node that writes script lines counts as defined, whatever the flag says.
TEST_F(ProgramNode, DefinedOnlyWhenTheNodeWritesLines)
{
    const Value point = std::string("LM1");
    const Value none = std::string();
    // The flag must be true and, besides it, either Move To with a non-empty point or Safe Detect,
    // which needs no point.
    const std::vector<DefinedCase> cases = {
        {"flag alone, no command", {{"program_node_is_defined", true}, {"advanced_point", point}}, false},
        {"move to without a point", {{"program_node_is_defined", true}, {"move_to_command", true}}, false},
        {"move to with an empty point",
         {{"program_node_is_defined", true}, {"move_to_command", true}, {"advanced_point", none}},
         false},
        {"move to with a point",
         {{"program_node_is_defined", true}, {"move_to_command", true}, {"advanced_point", point}},
         true},
        {"move to with a point, flag cleared",
         {{"program_node_is_defined", false}, {"move_to_command", true}, {"advanced_point", point}},
         false},
        {"safe detect", {{"program_node_is_defined", true}, {"safe_detect_command", true}}, true},
        {"safe detect, flag cleared", {{"program_node_is_defined", false}, {"safe_detect_command", true}}, false},
    };
    for (const DefinedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model per case so keys from one case never reach the next; creation type 1 keeps
        // the loaded values.
        auto fresh = host->newDataModel();
        fresh->load(c.stored);
        Node node(host, view, fresh, testhost::Host::context(1), bridge);
        EXPECT_EQ(node.isDefined(), c.defined);
        // isDefined only reads; it writes neither the flag nor any default.
        EXPECT_TRUE(fresh->writes().empty()) << "asking writes nothing";
    }
}

// A Move To's limits must be ones its form offers in the host's units: the
// form's range, judged on the value as the form shows it (6 digits).
TEST_F(ProgramNode, DefinedOnlyWithLimitsTheFormOffers)
{
    // unitType is the host setting in force, with 0 metric and 1 imperial as the yd figures show;
    // key names the limit stored as text in SI units.
    struct Case {
        const char* what;
        int unitType;
        const char* key;
        std::string stored;
        bool defined;
    };
    // Metric tops out at 1.3 m/s; imperial's 1.4 yd/s is 1.4 × 0.9144 = 1.28016 m/s, so a stored
    // 1.3 is over. 5.5 yd/s² gives 5.0292. 260°/s is 4.53786 rad/s and 360°/s² is 6.28319, equal
    // to the limit at six digits. Text that does not parse, and -2147483648, count as not set, so
    // they do not block; 1e300 parses and is over.
    const std::vector<Case> cases = {
        {"not set", 0, "speed", "", true},
        {"top speed", 0, "speed", "1.3", true},
        {"just over the top speed", 0, "speed", "1.30001", false},
        {"the old default speed", 0, "speed", "1.5", false},
        {"a negative speed", 0, "speed", "-0.1", false},
        {"zero", 0, "speed", "0", true},
        {"top acceleration", 0, "acc", "5", true},
        {"over the top acceleration", 0, "acc", "5.01", false},
        {"260 degrees a second", 0, "wspeed", "4.53786", true},
        {"over 260 degrees a second", 0, "wspeed", "4.54", false},
        {"360 degrees a second squared", 0, "wacc", "6.28319", true},
        {"over 360 degrees a second squared", 0, "wacc", "6.3", false},
        {"a negative angular acceleration", 0, "wacc", "-0.5", false},
        {"1.4 yd/s", 1, "speed", "1.28016", true},
        {"1.3 m/s is over 1.4 yd/s", 1, "speed", "1.3", false},
        {"5.5 yd/s2", 1, "acc", "5.0292", true},
        {"over 5.5 yd/s2", 1, "acc", "5.03", false},
        {"260 degrees a second in either system", 1, "wspeed", "4.53786", true},
        {"text the script writes as not set", 0, "speed", "1);os.exit(1)--", true},
        {"the not-set number itself", 0, "acc", "-2147483648", true},
        {"far over", 0, "speed", "1e300", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The unit type is set on the host before the node is made, and isDefined reads it there.
        host->settings().setUnitType(c.unitType);
        auto fresh = host->newDataModel();
        fresh->load({{"program_node_is_defined", true},
                     {"move_to_command", true},
                     {"advanced_point", std::string("LM1")},
                     {c.key, c.stored}});
        Node node(host, view, fresh, testhost::Host::context(1), bridge);
        EXPECT_EQ(node.isDefined(), c.defined);
    }

    // What the operator enters on the form is judged the same way.
    host->settings().setUnitType(0);
    auto node = makeNode();
    node->setMovetoCommand();
    node->setAdvancedPoint("LM1");
    node->setSpeed("1.5");
    EXPECT_FALSE(node->isDefined());
    node->setSpeed("1.3");
    EXPECT_TRUE(node->isDefined());
    // 361° gives 361·π/180 = 6.30064 rad/s², over 6.28319, so the node stops being defined.
    node->setWacc("361");
    EXPECT_FALSE(node->isDefined());
    node->setWacc("360");
    EXPECT_TRUE(node->isDefined());
}

// entry is the text typed into the form; stored is the SI text expected under key afterwards.
struct SiCase {
    const char* what;
    int unitType;
    std::function<void(Node&, const std::string&)> setter;
    const char* key;
    std::string entry;
    std::string stored;
};

TEST_F(ProgramNode, NumberSettersStoreSiText)
{
    auto speed = [](Node& n, const std::string& t) { n.setSpeed(t); };
    auto acc = [](Node& n, const std::string& t) { n.setAcc(t); };
    auto wspeed = [](Node& n, const std::string& t) { n.setWspeed(t); };
    auto wacc = [](Node& n, const std::string& t) { n.setWacc(t); };
    auto stop = [](Node& n, const std::string& t) { n.setSafeDetectStopDist(t); };
    auto slow = [](Node& n, const std::string& t) { n.setSafeDetectSlowDist(t); };
    // Yards become metres by × 0.9144 (1 → 0.9144, 2 → 1.8288, 3 → 2.7432); degrees become radians
    // in both systems. Results keep six significant digits, with the exponent form when shorter.
    // Surrounding blanks are trimmed. A comma, text, nan, inf, overflow and an unknown unit type
    // all store "0", while empty or blank-only text stays "" (not set).
    const std::vector<SiCase> cases = {
        {"speed metric", 0, speed, "speed", "1", "1"},
        {"speed in yd/s", 1, speed, "speed", "1", "0.9144"},
        {"acc in yd/s2", 1, acc, "acc", "2", "1.8288"},
        {"acc metric", 0, acc, "acc", "0.25", "0.25"},
        {"wspeed metric", 0, wspeed, "wspeed", "90", "1.5708"},
        {"wspeed imperial", 1, wspeed, "wspeed", "90", "1.5708"},
        {"wacc imperial", 1, wacc, "wacc", "360", "6.28319"},
        {"stop distance in yd", 1, stop, "safe_detect_stop_dist", "3", "2.7432"},
        {"slow distance metric", 0, slow, "safe_detect_slow_dist", "2.5", "2.5"},
        {"six significant digits", 0, speed, "speed", "0.1234567", "0.123457"},
        {"exponent when shorter", 0, slow, "safe_detect_slow_dist", "1234567", "1.23457e+06"},
        {"small value", 0, acc, "acc", "0.00001", "1e-05"},
        {"blanks around", 0, stop, "safe_detect_stop_dist", " \t1.5 ", "1.5"},
        {"exponent entry", 0, speed, "speed", "5e-1", "0.5"},
        {"not a number", 0, speed, "speed", "fast", "0"},
        {"not a number imperial", 1, wacc, "wacc", "1.2.3", "0"},
        {"group separator", 0, stop, "safe_detect_stop_dist", "1,5", "0"},
        {"nan", 0, acc, "acc", "nan", "0"},
        {"inf", 0, wspeed, "wspeed", "inf", "0"},
        {"overflow", 0, speed, "speed", "1e999", "0"},
        {"unknown unit type", 2, speed, "speed", "1", "0"},
        // Blank means not set: a limit of 0 would keep the vehicle from ever arriving.
        {"empty", 0, speed, "speed", "", ""},
        {"only blanks", 1, slow, "safe_detect_slow_dist", "   ", ""},
    };
    auto node = makeNode();
    for (const SiCase& c : cases) {
        SCOPED_TRACE(c.what);
        host->settings().setUnitType(c.unitType);
        // Clearing the flag first proves that every setter writes it true, even when storing "0"
        // or "".
        node->set_program_node_is_defined(false);
        c.setter(*node, c.entry);
        // The "<absent>" default tells a missing key apart from a stored empty string.
        EXPECT_EQ(model->get(c.key, std::string("<absent>")), c.stored);
        EXPECT_TRUE(node->get_program_node_is_defined());
    }
}

// Stands for the follower's definition in moveToLines: its text is the
// node's business, what it does is run in Lua (program_script_lua_test).
const std::string kFollower = "<follower>";

// `point` as it stands inside the script's string literals, `arguments` the
// go-to-target's arguments after it.
std::vector<std::string> moveToLines(const std::string& point, const std::string& arguments)
{
    // The point appears raw in the request and in every error message. A nonzero request result
    // raises an error at once; otherwise the loop polls every 0.1 s until the task state is
    // "COMPLETED", raising when the follower reports an outcome or a lost state.
    return {"function waitForMotionComplete()",
            "  sleep(0)",
            "end",
            "waitForMotionComplete()",
            "agv_gotarget_result = agv.robot_task_gotarget_req(\"" + point + "\"" + arguments + ")",
            "if agv_gotarget_result~=0 then",
            "  error(\"Navigation to " + point +
                " was refused with result \" .. tostring(agv_gotarget_result) .. \".\", 0)",
            "end",
            kFollower,
            "agv_navigation = agv_follow_navigation(agv)",
            "while true do",
            "  local agv = agv_navigation",
            "  if agv.robot_status_task_req()==\"COMPLETED\" then",
            "    print(\"Navigation has completed.\")",
            "    break",
            "  else",
            "    if agv_navigation.outcome then",
            "      error(\"Navigation to " + point + " ended with \" .. agv_navigation.outcome .. \".\", 0)",
            "    end",
            "    if agv_navigation.lost then",
            "      error(\"Navigation to " + point +
                ": the vehicle could not be asked for its task state for 30 s (\" .. agv_navigation.problem .. "
                "\").\", 0)",
            "    end",
            "    sleep(0.1)",
            "    print(\"Navigation is running...\")",
            "  end",
            "end"};
}

// The lines with each definition of the follower (from its first line to
// the first unindented "end") replaced by kFollower.
std::vector<std::string> withFollowerFolded(const std::vector<std::string>& lines)
{
    // Lines inside a definition are dropped, including its closing "end", and only one kFollower
    // stands in; a definition never closed swallows the rest of the script.
    std::vector<std::string> folded;
    bool inside = false;
    for (const std::string& line : lines) {
        if (!inside && line == "function agv_follow_navigation(vehicle)") {
            inside = true;
            folded.push_back(kFollower);
        } else if (inside) {
            inside = line != "end";
        } else {
            folded.push_back(line);
        }
    }
    return folded;
}

struct ScriptCase {
    const char* what;
    std::map<std::string, Value> stored;
    std::vector<std::string> lines;
};

TEST_F(ProgramNode, GeneratedScripts)
{
    // The number the script is given for a limit that is not set, as the defined cases also treat
    // it.
    const std::string unset = "-2147483648";
    // Four unset limits with commas on both sides, so appending the direction literal completes
    // the argument list.
    const std::string allUnset = "," + unset + "," + unset + "," + unset + "," + unset + ",";
    // Limits go in speed, wspeed, acc, wacc order, and a direction of "default" or none becomes
    // "". Only a leading minus, digits, a decimal point and an exponent that parse to a finite
    // number are written; "+1", "0x10", a leading blank, "nan" and "1e999" become not set. Quotes,
    // backslashes, \n, \r and \t are escaped, and other control bytes become a backslash and three
    // decimal digits (0x01 → \001, 0x7f → \127, NUL → \000), while UTF-8 bytes are kept. Move To
    // is checked first, and with no point it writes nothing even when Safe Detect is set. Safe
    // Detect passes its three values as escaped strings without a number check.
    const std::vector<ScriptCase> cases = {
        {"move to, no limits, default direction",
         {{"move_to_command", true}, {"advanced_point", std::string("LM1")}, {"direction", std::string("default")}},
         moveToLines("LM1", allUnset + "\"\"")},
        {"move to, direction never chosen",
         {{"move_to_command", true}, {"advanced_point", std::string("LM1")}},
         moveToLines("LM1", allUnset + "\"\"")},
        {"move to forward with limits in speed, wspeed, acc, wacc order",
         {{"move_to_command", true},
          {"advanced_point", std::string("LM2")},
          {"direction", std::string("forward")},
          {"speed", std::string("0.5")},
          {"acc", std::string("0.8")},
          {"wspeed", std::string("0.523599")},
          {"wacc", std::string("1e-05")}},
         moveToLines("LM2", ",0.5,0.523599,0.8,1e-05,\"forward\"")},
        {"move to backward, one limit",
         {{"move_to_command", true},
          {"advanced_point", std::string("LM3")},
          {"direction", std::string("backward")},
          {"wacc", std::string("-0.5")}},
         moveToLines("LM3", "," + unset + "," + unset + "," + unset + ",-0.5,\"backward\"")},
        {"move to without an advanced point writes nothing",
         {{"move_to_command", true}, {"speed", std::string("0.5")}, {"safe_detect_command", true}},
         {}},
        {"safe detect",
         {{"safe_detect_command", true},
          {"safe_detect_on_or_off", std::string("true")},
          {"safe_detect_stop_dist", std::string("1.5")},
          {"safe_detect_slow_dist", std::string("2.5")}},
         {"agv.configSafeDetect(\"true\",\"1.5\",\"2.5\")"}},
        {"safe detect with empty distances and a stored point",
         {{"safe_detect_command", true},
          {"safe_detect_on_or_off", std::string("false")},
          {"advanced_point", std::string("LM1")}},
         {"agv.configSafeDetect(\"false\",\"\",\"\")"}},
        {"neither command", {{"advanced_point", std::string("LM1")}}, {}},
        {"escaped point and direction",
         {{"move_to_command", true},
          {"advanced_point", std::string("A \"B\" \\C\nD\r\tE'")},
          {"direction", std::string("fwd\"")}},
         moveToLines("A \\\"B\\\" \\\\C\\nD\\r\\tE'", allUnset + "\"fwd\\\"\"")},
        {"control bytes take three digits, UTF-8 is kept",
         {{"move_to_command", true},
          {"advanced_point", std::string("\x01"
                                         "1\x7f"
                                         "站点",
                                         9)}},
         moveToLines("\\0011\\127站点", allUnset + "\"\"")},
        {"a NUL byte stays inside the literal",
         {{"move_to_command", true}, {"advanced_point", std::string("a\0b", 3)}},
         moveToLines("a\\000b", allUnset + "\"\"")},
        {"a placeholder in a name picks up nothing",
         {{"move_to_command", true}, {"advanced_point", std::string("P%2")}, {"speed", std::string("0.5")}},
         moveToLines("P%2", ",0.5," + unset + "," + unset + "," + unset + ",\"\"")},
        {"injection through the point stays one string",
         {{"move_to_command", true}, {"advanced_point", std::string("\");os.exit(1)--")}},
         moveToLines("\\\");os.exit(1)--", allUnset + "\"\"")},
        {"tampered limits are not set",
         {{"move_to_command", true},
          {"advanced_point", std::string("LM1")},
          {"speed", std::string("1);os.exit(1)--")},
          {"wspeed", std::string("inf")},
          {"acc", std::string("+1")},
          {"wacc", std::string("0x10")}},
         moveToLines("LM1", allUnset + "\"\"")},
        {"more numbers that are not plain decimals",
         {{"move_to_command", true},
          {"advanced_point", std::string("LM1")},
          {"speed", std::string("1e999")},
          {"wspeed", std::string(" 1")},
          {"acc", std::string("nan")},
          {"wacc", std::string("1e")}},
         moveToLines("LM1", allUnset + "\"\"")},
        {"escaped safe detect values",
         {{"safe_detect_command", true},
          {"safe_detect_on_or_off", std::string("true\",\"0\",\"0\")os.exit(1)--")},
          {"safe_detect_stop_dist", std::string("\\")},
          {"safe_detect_slow_dist", std::string("\n")}},
         {"agv.configSafeDetect(\"true\\\",\\\"0\\\",\\\"0\\\")os.exit(1)--\",\"\\\\\",\"\\n\")"}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = host->newDataModel();
        fresh->load(c.stored);
        // Creation type 1 so the constructor writes no defaults over the loaded case.
        Node node(host, view, fresh, testhost::Host::context(1), bridge);
        auto writer = std::make_shared<testhost::LuaScriptWriter>();
        node.generateScript(writer);
        EXPECT_EQ(withFollowerFolded(writer->lines()), c.lines);
        EXPECT_EQ(writer->openBlocks(), 0u);
    }
}

TEST_F(ProgramNode, EachScriptStoresANewWaitCondition)
{
    auto node = makeNode();
    node->setMovetoCommand();
    node->setAdvancedPoint("LM1");
    model->clearWrites();

    script(*node);
    const auto first = node->get_expression();
    ASSERT_NE(first, nullptr);
    // The text is the same completion check that the script's loop polls.
    EXPECT_EQ(std::dynamic_pointer_cast<testhost::TextExpression>(first)->text(),
              "agv.robot_status_task_req()==\"COMPLETED\"");
    // Generating writes only the expression key, once per call.
    EXPECT_EQ(model->writes(), (std::vector<Write>{{"expression", first}}));

    script(*node);
    // Each generation stores a new expression object rather than reusing the last one.
    EXPECT_NE(node->get_expression(), first);
}

using ProgramNodeDeathTest = ProgramNode;

TEST_F(ProgramNodeDeathTest, MissingHostObjectsStopTheProcess)
{
    // The threadsafe style runs each death statement in a freshly re-executed copy of the test
    // binary instead of a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto context = testhost::Host::context(0);
    // A null host, view or model makes construction stop the process with a message naming that
    // parameter; the first check also pins the source file's path.
    EXPECT_DEATH({ Node node(nullptr, view, model, context, bridge); },
                 "\"api_provider\" in file src/program/kivoagv_program_node_contribution");
    EXPECT_DEATH({ Node node(host, nullptr, model, context, bridge); }, "\"view\"");
    EXPECT_DEATH({ Node node(host, view, nullptr, context, bridge); }, "\"model\"");
}

} // namespace
