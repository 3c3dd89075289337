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
// newlines come back byte for byte. The status stand-in answers "RUNNING"
// `running` times, then `ending` ("COMPLETED" when not set); the wait loop
// asks twice a turn while the navigation runs. The go-to-target stand-in
// answers `gotarget` (0 when not set).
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
local statusCalls = 0
sched = {jsonrpc = {proxy = function(url)
  record("proxy", url)
  return setmetatable({}, {__index = function(_, method)
    return function(...)
      record(method, ...)
      if method == "robot_status_task_req" then
        statusCalls = statusCalls + 1
        if statusCalls > 20 then error("the wait loop does not end") end
        if statusCalls > running then return ending or "COMPLETED" end
        return "RUNNING"
      end
      if method == "robot_task_gotarget_req" then return gotarget or 0 end
      return 0
    end
  end})
end}}
sleep = function(seconds) record("sleep", seconds) end
print = function(...) record("print", ...) end
-- What an injected statement would run.
injected = function() record("INJECTED") end
os.exit = injected
os.execute = injected
)lua";

struct Call {
    std::string name;
    std::vector<std::string> args; // "type value"
    bool operator==(const Call& other) const { return name == other.name && args == other.args; }
};

void PrintTo(const Call& call, std::ostream* out)
{
    *out << call.name << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i)
        *out << (i ? ", " : "") << ::testing::PrintToString(call.args[i]);
    *out << ")";
}

std::string unhex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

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
            call.args.push_back(arg.substr(0, colon) + " " + unhex(arg.substr(colon + 1)));
        }
        calls.push_back(call);
    }
    return calls;
}

const std::string kUnset = "number -2147483648";
const Call kStatus{"robot_status_task_req", {}};
const Call kSleepTick{"sleep", {"number 0.1"}};
const Call kRunning{"print", {"string Navigation is running..."}};
const Call kCompleted{"print", {"string Navigation has completed."}};
const Call kSettle{"sleep", {"number 0"}};

struct LuaCase {
    const char* what;
    std::map<std::string, Value> stored;
    int running;
    std::vector<Call> calls;
    int gotarget = 0;
    const char* ending = "COMPLETED";
    std::string error{}; // the message the program stops with; empty: it ends well
};

TEST(ProgramScriptInLua, RunsWithTheRuntimeStandIns)
{
    auto bridge = std::make_shared<JsonrpcServer>(0);
    const Call proxy{"proxy", {"string http://127.0.0.1:" + std::to_string(bridge->getServicePort()) + "/jsonrpc"}};
    const std::string awkward = "Dock \"A\" \\ 1\nline 2 ' ]] --[[";
    const std::string exotic = std::string("\x01"
                                           "7\x7f"
                                           "站点\0end",
                                           13);
    const std::string breakOut = "\"); injected(); x = (\"";
    const std::vector<LuaCase> cases = {
        {"quotes, backslashes and newlines arrive as one argument; the loop waits for COMPLETED",
         {{"move_to_command", true},
          {"advanced_point", awkward},
          {"direction", std::string("forward")},
          {"speed", std::string("0.5")},
          {"wacc", std::string("1e-05")}},
         4,
         {proxy, kSettle,
          Call{"robot_task_gotarget_req",
               {"string " + awkward, "number 0.5", kUnset, kUnset, "number 1e-05", "string forward"}},
          kStatus, kStatus, kSleepTick, kRunning, kStatus, kStatus, kSleepTick, kRunning, kStatus, kCompleted}},
        {"completed at the first look, default direction, control bytes and UTF-8",
         {{"move_to_command", true}, {"advanced_point", exotic}, {"direction", std::string("default")}},
         0,
         {proxy, kSettle,
          Call{"robot_task_gotarget_req", {"string " + exotic, kUnset, kUnset, kUnset, kUnset, "string "}}, kStatus,
          kCompleted}},
        {"an injection through the point and direction runs nothing",
         {{"move_to_command", true}, {"advanced_point", breakOut}, {"direction", std::string("\\\"); injected() --")}},
         0,
         {proxy, kSettle,
          Call{"robot_task_gotarget_req",
               {"string " + breakOut, kUnset, kUnset, kUnset, kUnset, "string \\\"); injected() --"}},
          kStatus, kCompleted}},
        {"an injection through a tampered stored limit runs nothing",
         {{"move_to_command", true},
          {"advanced_point", std::string("LM1")},
          {"speed", std::string("0) injected() (0")},
          {"acc", std::string("0,0")}},
         0,
         {proxy, kSettle, Call{"robot_task_gotarget_req", {"string LM1", kUnset, kUnset, kUnset, kUnset, "string "}},
          kStatus, kCompleted}},
        {"safe detect values stay three strings",
         {{"safe_detect_command", true},
          {"safe_detect_on_or_off", std::string("true\", injected(), \"")},
          {"safe_detect_stop_dist", std::string("\\")},
          {"safe_detect_slow_dist", std::string("2.5\n")}},
         0,
         {proxy, Call{"configSafeDetect", {"string true\", injected(), \"", "string \\", "string 2.5\n"}}}},
        {"a refused navigation stops the program at once, naming the station intact",
         {{"move_to_command", true}, {"advanced_point", breakOut}},
         0,
         {proxy, kSettle,
          Call{"robot_task_gotarget_req", {"string " + breakOut, kUnset, kUnset, kUnset, kUnset, "string "}}},
         7,
         "COMPLETED",
         "Navigation to " + breakOut + " was refused with result 7."},
        {"a failed navigation stops the program with its state",
         {{"move_to_command", true}, {"advanced_point", awkward}},
         2,
         {proxy, kSettle,
          Call{"robot_task_gotarget_req", {"string " + awkward, kUnset, kUnset, kUnset, kUnset, "string "}}, kStatus,
          kStatus, kSleepTick, kRunning, kStatus, kStatus},
         0,
         "FAILED",
         "Navigation to " + awkward + " ended with FAILED."},
    };

    auto host = testhost::Host::create();
    auto view = std::make_shared<KivoagvProgramNodeView>(host, bridge);
    for (const LuaCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = host->newDataModel();
        model->load(c.stored);
        KivoagvProgramNodeContribution node(host, view, model, testhost::Host::context(1), bridge);
        auto writer = std::make_shared<testhost::LuaScriptWriter>();
        // The installation node's preamble opens the proxy the node's lines call.
        writer->appendLine("local agv =sched.jsonrpc.proxy('http://127.0.0.1:" +
                           std::to_string(bridge->getServicePort()) + "/jsonrpc')");
        node.generateScript(writer);

        const LuaRun run = runLua("running = " + std::to_string(c.running) +
                                  "\ngotarget = " + std::to_string(c.gotarget) + "\nending = \"" + c.ending + "\"\n" +
                                  kRuntime + writer->script());
        SCOPED_TRACE(writer->script());
        if (c.error.empty()) {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(": " + c.error + "\nstack traceback:"), std::string::npos) << run.err;
        }
        EXPECT_EQ(parseCalls(run.out), c.calls);
    }
}

// Station names written to break out of their string literal: in the node's
// generated lines each stays one string argument and nothing else runs.
// Pasted raw into the call, the first runs the injection the stand-ins record.
TEST(ProgramScriptInLua, AnInjectedStationNameStaysOneStringLiteral)
{
    const Call injection{"INJECTED", {}};
    const std::string runtime = "running = 0\n" + std::string(kRuntime) +
                                "local agv =sched.jsonrpc.proxy('http://127.0.0.1:1/jsonrpc')\n";
    const std::vector<std::string> names = {"\" .. (injected() or \"\") .. \"", "\\\"); injected() --",
                                            "x\")\ninjected()\n--"};
    const LuaRun raw = runLua(runtime + "agv.robot_task_gotarget_req(\"" + names[0] + "\")\n");
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    const std::vector<Call> rawCalls = parseCalls(raw.out);
    ASSERT_NE(std::find(rawCalls.begin(), rawCalls.end(), injection), rawCalls.end()) << "the stand-ins miss it";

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
        ASSERT_EQ(gotarget->args.size(), 6u);
        EXPECT_EQ(gotarget->args[0], "string " + name);
    }
}

} // namespace
