/*
 * Runs the Lua lines a program node generates inside a recording Lua runtime and checks, call by
 * call, what the script did. runNode builds a node from stored values and lets it write its lines
 * after a proxy line. It then puts the `states` table, `gotarget` and kRuntime in front and runs
 * the whole text through runLua. parseCalls turns the hex-encoded output back into Call records,
 * so expected arguments compare byte for byte, and expectEnding checks the exit code and error
 * text. The cases cover argument quoting, how the navigation wait ends or times out, and station
 * names built to break out of their string literal.
 */
#include "program/kivoagv_program_node_contribution.h"
#include "program/kivoagv_program_node_view.h"

#include <lua_run.h>
#include <velmo_test_host/host.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using testhost::Value;

namespace {

// Stand-ins for the robot script runtime. Every call is written as one line:
// its name, then each argument as type:hex, so that quotes, backslashes and
// newlines come back byte for byte. The status stand-in gives the answers of
// `states` in turn, the last one for good; "<raise>" makes the call raise as
// a failed bridge call does, "<nil>" answers nothing. The go-to-target
// stand-in answers `gotarget` (0 when not set). Sleeping takes no time: the
// script's only clock is its own sleeps, so 30 s of them pass at once.
const char* const kRuntime = R"lua(
local write = io.write
local function hex(v)
  return (tostring(v):gsub(".", function(c) return string.format("%02x", c:byte()) end))
end
local function record(name, ...)
  local parts = {name}
  for i = 1, select("#", ...) do
    local v = select(i, ...)
    parts[#parts + 1] = type(v) .. ":" .. hex(v)
  end
  write(table.concat(parts, " "), "\n")
end
local reads = 0
sched = {jsonrpc = {proxy = function(url)
  record("proxy", url)
  return setmetatable({}, {__index = function(_, method)
    return function(...)
      record(method, ...)
      if method == "robot_status_task_req" then
        reads = reads + 1
        local answer = states[math.min(reads, #states)]
        if answer == "<raise>" then error("robot_status_task_req: SocketClient client has not logined (-32000)", 0) end
        if answer == "<nil>" then return nil end
        return answer
      end
      if method == "robot_task_gotarget_req" then return gotarget or 0 end
      return 0
    end
  end})
end}}
local sleeps = 0
sleep = function(seconds)
  record("sleep", seconds)
  sleeps = sleeps + 1
  if sleeps > 2000 then error("the wait loop does not end") end
end
print = function(...) record("print", ...) end
-- What an injected statement would run.
injected = function() record("INJECTED") end
os.exit = injected
os.execute = injected
)lua";

// The Lua table constructor for `states`.
std::string luaStates(const std::vector<std::string>& states)
{
    // Each state is pasted raw between double quotes, so state names must hold no quote or
    // backslash; {"RUNNING", "COMPLETED"} gives `states = {"RUNNING","COMPLETED",}`, whose
    // trailing comma Lua accepts.
    std::string table = "states = {";
    for (const std::string& state : states) table += "\"" + state + "\",";
    return table + "}\n";
}

// One recorded call: its name and each argument as "type value" with the value unhexed, so a
// string argument keeps its newlines, quotes and NUL bytes exactly. operator== lets EXPECT_EQ
// compare call lists and std::find look for a call.
struct Call {
    std::string name;
    std::vector<std::string> args; // "type value"
    bool operator==(const Call& other) const { return name == other.name && args == other.args; }
};

// gtest finds this overload by argument-dependent lookup when a Call comparison fails;
// PrintToString quotes and escapes each argument, so control bytes and newlines in a mismatch stay
// visible.
void PrintTo(const Call& call, std::ostream* out)
{
    *out << call.name << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i)
        *out << (i ? ", " : "") << ::testing::PrintToString(call.args[i]);
    *out << ")";
}

// Reads two hex digits per byte: "4c4d31" gives "LM1". The `i + 1 < size` bound drops an odd last
// digit, and an empty string gives empty bytes, as an empty Lua string records.
std::string unhex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Each output line is one call: the first word is its name, each further word is "type:hex". Hex
// has no spaces, so splitting on whitespace is exact even for arguments that held spaces or
// newlines.
std::vector<Call> parseCalls(const std::string& output)
{
    std::vector<Call> calls;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        Call call;
        words >> call.name;
        std::string arg;
        while (words >> arg) {
            const auto colon = arg.find(':');
            // The runtime writes every argument as type, colon, hex; the colon is the first one in
            // the word because Lua type names hold none.
            call.args.push_back(arg.substr(0, colon) + " " + unhex(arg.substr(colon + 1)));
        }
        calls.push_back(call);
    }
    return calls;
}

// What each limit the node has no stored value for arrives as in the go-to-target call, after
// unhexing.
const std::string kUnset = "number -2147483648";
const Call kStatus{"robot_status_task_req", {}};
// One pass of the wait loop: the 0.1 s sleep after each status read.
const Call kSleepTick{"sleep", {"number 0.1"}};
const Call kRunning{"print", {"string Navigation is running..."}};
const Call kCompleted{"print", {"string Navigation has completed."}};
// The zero-second sleep that every expected move sequence begins with, before the go-to-target
// call.
const Call kSettle{"sleep", {"number 0"}};

// One script run: the node's stored values, the answers to successive status reads, and the calls
// expected after the proxy. An empty `calls` checks only how the run ends. A nonzero `gotarget` is
// the result the go-to-target call answers.
struct LuaCase {
    const char* what;
    std::map<std::string, Value> stored;
    std::vector<std::string> states;
    std::vector<Call> calls;
    int gotarget = 0;
    std::string error{}; // the message the program stops with; empty: it ends well
};

// Writes the node's script into `script` so callers can trace it on failure, and returns what
// running it printed and raised.
LuaRun runNode(const std::map<std::string, Value>& stored, const std::vector<std::string>& states, int gotarget,
               std::string* script)
{
    auto bridge = std::make_shared<JsonrpcServer>(0);
    auto host = testhost::Host::create();
    auto view = std::make_shared<KivoagvProgramNodeView>(host, bridge);
    auto model = host->newDataModel();
    model->load(stored);
    KivoagvProgramNodeContribution node(host, view, model, testhost::Host::context(1), bridge);
    // The writer's first line opens `agv`, so the node's own lines have their local proxy when
    // they run.
    auto writer = std::make_shared<testhost::LuaScriptWriter>();
    // The installation node's preamble opens the proxy the node's lines call.
    writer->appendLine("local agv =sched.jsonrpc.proxy('http://127.0.0.1:" + std::to_string(bridge->getServicePort()) +
                       "/jsonrpc')");
    node.generateScript(writer);
    *script = writer->script();
    // kRuntime must come before the node's lines because the proxy line calls sched.jsonrpc.proxy
    // at once. `states` and `gotarget` are globals that the runtime reads only when a call is
    // made.
    return runLua(luaStates(states) + "gotarget = " + std::to_string(gotarget) + "\n" + kRuntime + *script);
}

// An empty `error` means the run must exit 0 with nothing on stderr. Otherwise the exit code must
// be 1 and the message must sit whole between ": " and the traceback, so a longer or shorter
// message fails.
void expectEnding(const LuaRun& run, const std::string& error)
{
    if (error.empty()) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(": " + error + "\nstack traceback:"), std::string::npos) << run.err;
    }
}

TEST(ProgramScriptInLua, RunsWithTheRuntimeStandIns)
{
    // Holds a double quote, backslash, newline, single quote, long-bracket closer and comment
    // opener, each a way a Lua literal can end early.
    const std::string awkward = "Dock \"A\" \\ 1\nline 2 ' ]] --[[";
    // The explicit length 13 keeps the embedded NUL and the "end" after it. The literal is split
    // after "\x01" so the following '7' is not read as part of that hex escape.
    const std::string exotic = std::string("\x01"
                                           "7\x7f"
                                           "站点\0end",
                                           13);
    // Closes a double-quoted string and its call, calls injected(), then opens a new string, so
    // pasted raw it would run code.
    const std::string breakOut = "\"); injected(); x = (\"";
    const std::vector<std::string> ran = {"RUNNING", "COMPLETED"};
    // Every case ends with the proxy call stripped. Expected calls start at the settle sleep, and
    // a safe-detect node makes only its configSafeDetect call.
    const std::vector<LuaCase> cases = {
        {"quotes, backslashes and newlines arrive as one argument; the loop waits for COMPLETED",
         {{"move_to_command", true},
          {"advanced_point", awkward},
          {"direction", std::string("forward")},
          {"speed", std::string("0.5")},
          {"wacc", std::string("1e-05")}},
         {"RUNNING", "RUNNING", "RUNNING", "COMPLETED"},
         {kSettle,
          Call{"robot_task_gotarget_req",
               {"string " + awkward, "number 0.5", kUnset, kUnset, "number 1e-05", "string forward"}},
          kStatus, kSleepTick, kRunning, kStatus, kSleepTick, kRunning, kStatus, kSleepTick, kRunning, kStatus,
          kCompleted}},
        {"default direction, control bytes and UTF-8",
         {{"move_to_command", true}, {"advanced_point", exotic}, {"direction", std::string("default")}},
         ran,
         {kSettle, Call{"robot_task_gotarget_req", {"string " + exotic, kUnset, kUnset, kUnset, kUnset, "string "}},
          kStatus, kSleepTick, kRunning, kStatus, kCompleted}},
        {"an injection through the point and direction runs nothing",
         {{"move_to_command", true}, {"advanced_point", breakOut}, {"direction", std::string("\\\"); injected() --")}},
         ran,
         {kSettle,
          Call{"robot_task_gotarget_req",
               {"string " + breakOut, kUnset, kUnset, kUnset, kUnset, "string \\\"); injected() --"}},
          kStatus, kSleepTick, kRunning, kStatus, kCompleted}},
        {"an injection through a tampered stored limit runs nothing",
         {{"move_to_command", true},
          {"advanced_point", std::string("LM1")},
          {"speed", std::string("0) injected() (0")},
          {"acc", std::string("0,0")}},
         ran,
         {kSettle, Call{"robot_task_gotarget_req", {"string LM1", kUnset, kUnset, kUnset, kUnset, "string "}}, kStatus,
          kSleepTick, kRunning, kStatus, kCompleted}},
        {"safe detect values stay three strings",
         {{"safe_detect_command", true},
          {"safe_detect_on_or_off", std::string("true\", injected(), \"")},
          {"safe_detect_stop_dist", std::string("\\")},
          {"safe_detect_slow_dist", std::string("2.5\n")}},
         ran,
         {Call{"configSafeDetect", {"string true\", injected(), \"", "string \\", "string 2.5\n"}}}},
        {"a refused navigation stops the program at once, naming the station intact",
         {{"move_to_command", true}, {"advanced_point", breakOut}},
         ran,
         {kSettle, Call{"robot_task_gotarget_req", {"string " + breakOut, kUnset, kUnset, kUnset, kUnset, "string "}}},
         7,
         "Navigation to " + breakOut + " was refused with result 7."},
        {"a failed navigation stops the program with its state, the station intact",
         {{"move_to_command", true}, {"advanced_point", awkward}},
         {"RUNNING", "FAILED"},
         {kSettle, Call{"robot_task_gotarget_req", {"string " + awkward, kUnset, kUnset, kUnset, kUnset, "string "}},
          kStatus, kSleepTick, kRunning, kStatus},
         0,
         "Navigation to " + awkward + " ended with FAILED."},
        {"a vehicle that cannot be asked stops the program, the station intact",
         {{"move_to_command", true}, {"advanced_point", breakOut}},
         {"-1"},
         {},
         0,
         "Navigation to " + breakOut + ": the vehicle could not be asked for its task state for 30 s (-1)."},
    };

    for (const LuaCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script;
        const LuaRun run = runNode(c.stored, c.states, c.gotarget, &script);
        // The generated script goes into every failure message of this case.
        SCOPED_TRACE(script);
        expectEnding(run, c.error);
        std::vector<Call> calls = parseCalls(run.out);
        // The first recorded call comes from runNode's own proxy line; removing it leaves only
        // what the node's lines did.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().name, "proxy");
        calls.erase(calls.begin());
        // Hundreds of calls, told apart in the next test: here only the ending.
        if (!c.calls.empty()) {
            EXPECT_EQ(calls, c.calls);
        }
    }
}

// How one navigation's wait ends, for the task states the vehicle gives in
// turn after an accepted go-to-target (the last for good). Each pass reads
// the state once and sleeps 0.1 s: `reads` is when the program ends.
TEST(ProgramScriptInLua, TheWaitEndsOnThisNavigationsOutcomeOnly)
{
    // `reads` counts status reads up to and including the one the program ends on. With
    // {"RUNNING", "COMPLETED"} it is 2: read, sleep, running line, read, completed line.
    struct Case {
        const char* what;
        std::vector<std::string> states;
        std::size_t reads;
        std::string error; // empty: it completes
    };
    // times(3, "X") gives three "X"; then() joins two answer lists, so answers can be spelled as
    // runs.
    const auto times = [](std::size_t n, const std::string& state) { return std::vector<std::string>(n, state); };
    const auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> runThenDone = {"RUNNING", "COMPLETED"};
    // The text in parentheses after this prefix is the last unreadable answer: the state text,
    // "nil" for no answer, or the raised message.
    const std::string cannotAsk = "Navigation to LM1: the vehicle could not be asked for its task state for 30 s (";
    // A finishing state counts at once only after RUNNING-like states were seen; otherwise it must
    // stand for 10 more reads (1 s). "a change of state starts the second again": 5 COMPLETED then
    // FAILED shows FAILED first at read 6 and ends at read 16. "30 s that cannot be read": 300
    // sleeps of 0.1 s after the first read, so 301 reads.
    const std::vector<Case> cases = {
        {"an earlier FAILED is not this one's outcome", then(times(2, "FAILED"), runThenDone), 4, ""},
        {"an earlier CANCELED is not this one's outcome", then(times(2, "CANCELED"), runThenDone), 4, ""},
        {"an earlier COMPLETED is not this one's outcome", then(times(2, "COMPLETED"), runThenDone), 4, ""},
        {"an earlier FAILED for most of a second", then(times(9, "FAILED"), runThenDone), 11, ""},
        {"waiting counts as under way", {"COMPLETED", "WAITING", "COMPLETED"}, 3, ""},
        {"suspended counts as under way", {"SUSPENDED", "COMPLETED"}, 2, ""},
        {"COMPLETED that stands 1 s counts", {"COMPLETED"}, 11, ""},
        {"FAILED that stands 1 s counts", {"FAILED"}, 11, "Navigation to LM1 ended with FAILED."},
        {"CANCELED that stands 1 s counts", {"CANCELED"}, 11, "Navigation to LM1 ended with CANCELED."},
        {"a change of state starts the second again", then(times(5, "COMPLETED"), {"FAILED"}), 16,
         "Navigation to LM1 ended with FAILED."},
        {"failed once under way", {"RUNNING", "FAILED"}, 2, "Navigation to LM1 ended with FAILED."},
        {"the vehicle forgot the navigation", {"RUNNING", "RUNNING", "NONE"}, 3, "Navigation to LM1 ended with NONE."},
        {"NONE that stands 1 s before it was seen under way", {"NONE"}, 11, "Navigation to LM1 ended with NONE."},
        {"NONE for a moment before it starts", {"NONE", "NONE", "RUNNING", "COMPLETED"}, 4, ""},
        {"5 s that cannot be read are waited through", then(times(50, "-1"), runThenDone), 52, ""},
        {"a gap under way is waited through", then(then({"RUNNING"}, times(100, "<raise>")), {"COMPLETED"}), 102, ""},
        {"a gap keeps what was seen", then(then({"RUNNING"}, times(20, "-1")), {"FAILED"}), 22,
         "Navigation to LM1 ended with FAILED."},
        {"two gaps of 29.9 s are not one of 30 s",
         then(then(then({"RUNNING"}, times(300, "-1")), {"RUNNING"}), then(times(300, "UNKNOWN"), {"COMPLETED"})), 603,
         ""},
        {"30 s that cannot be read", {"-1"}, 301, cannotAsk + "-1)."},
        {"30 s of a state without a name", then({"RUNNING"}, times(1, "UNKNOWN")), 302, cannotAsk + "UNKNOWN)."},
        {"30 s of no answer", {"<nil>"}, 301, cannotAsk + "nil)."},
        {"30 s of failed calls", then({"RUNNING"}, {"<raise>"}), 302,
         cannotAsk + "robot_status_task_req: SocketClient client has not logined (-32000))."},
    };
    // gotarget stays 0 in every case, so the go-to-target call is accepted and only the wait loop
    // differs.
    const std::map<std::string, Value> stored = {{"move_to_command", true}, {"advanced_point", std::string("LM1")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script;
        const LuaRun run = runNode(stored, c.states, 0, &script);
        expectEnding(run, c.error);
        std::vector<Call> calls = parseCalls(run.out);
        // proxy, settle, go-to-target, then passes of a read, a sleep of 0.1 s and
        // the running line, up to the read the program ends on.
        ASSERT_GE(calls.size(), 4u) << run.out;
        // Skips the proxy, settle sleep and go-to-target call, the three calls every case begins
        // with.
        const std::vector<Call> passes(calls.begin() + 3, calls.end());
        std::vector<Call> expected;
        // reads - 1 full passes, then the final read without its sleep; a completed run adds the
        // completion line.
        for (std::size_t i = 1; i < c.reads; ++i) expected.insert(expected.end(), {kStatus, kSleepTick, kRunning});
        expected.push_back(kStatus);
        if (c.error.empty()) expected.push_back(kCompleted);
        // The size is checked apart from the contents so a run that stops early or late is
        // reported even when its first calls agree.
        EXPECT_EQ(passes.size(), expected.size());
        if (passes != expected) {
            // Only the first difference: a thousand calls in full say nothing more.
            const auto [got, wanted] = std::mismatch(passes.begin(), passes.end(), expected.begin(), expected.end());
            ADD_FAILURE() << "call " << (got - passes.begin()) << ": "
                          << (got == passes.end() ? std::string("(none)") : ::testing::PrintToString(*got)) << " where "
                          << (wanted == expected.end() ? std::string("(none)") : ::testing::PrintToString(*wanted))
                          << " was due";
        }
    }
}

// Station names written to break out of their string literal: in the node's
// generated lines each stays one string argument and nothing else runs.
// Pasted raw into the call, the first runs the injection the stand-ins record.
TEST(ProgramScriptInLua, AnInjectedStationNameStaysOneStringLiteral)
{
    // The call the runtime records when injected() runs.
    const Call injection{"INJECTED", {}};
    // The proxy line is part of the prefix here, because the node's lines are written without
    // runNode's preamble.
    const std::string runtime = luaStates({"RUNNING", "COMPLETED"}) + std::string(kRuntime) +
                                "local agv =sched.jsonrpc.proxy('http://127.0.0.1:1/jsonrpc')\n";
    // Three ways out of a double-quoted literal: concatenating a call, an escaped quote ending the
    // call before a comment, and a newline starting a new statement.
    const std::vector<std::string> names = {"\" .. (injected() or \"\") .. \"", "\\\"); injected() --",
                                            "x\")\ninjected()\n--"};
    // Pasting the first name raw between quotes must record INJECTED. Without this, finding no
    // injection below would prove nothing about the generated lines.
    const LuaRun raw = runLua(runtime + "agv.robot_task_gotarget_req(\"" + names[0] + "\")\n");
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    const std::vector<Call> rawCalls = parseCalls(raw.out);
    ASSERT_NE(std::find(rawCalls.begin(), rawCalls.end(), injection), rawCalls.end()) << "the stand-ins miss it";

    // The bridge and view are shared by all names; each name gets its own model and node.
    auto bridge = std::make_shared<JsonrpcServer>(0);
    auto host = testhost::Host::create();
    auto view = std::make_shared<KivoagvProgramNodeView>(host, bridge);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto model = host->newDataModel();
        model->load({{"move_to_command", true}, {"advanced_point", name}});
        KivoagvProgramNodeContribution node(host, view, model, testhost::Host::context(1), bridge);
        auto writer = std::make_shared<testhost::LuaScriptWriter>();
        node.generateScript(writer);
        const LuaRun run = runLua(runtime + writer->script());
        SCOPED_TRACE(writer->script());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        const std::vector<Call> calls = parseCalls(run.out);
        EXPECT_EQ(std::find(calls.begin(), calls.end(), injection), calls.end());
        const auto gotarget = std::find_if(calls.begin(), calls.end(),
                                           [](const Call& c) { return c.name == "robot_task_gotarget_req"; });
        ASSERT_NE(gotarget, calls.end());
        // The station stays the first of six arguments, whole, as in the go-to-target calls of the
        // first test.
        ASSERT_EQ(gotarget->args.size(), 6u);
        EXPECT_EQ(gotarget->args[0], "string " + name);
    }
}

} // namespace
