#include "panel/kivoagvwidget.h"
#include "program/kivoagv_program_node_contribution.h"
#include "program/kivoagv_program_node_view.h"

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_client/kivoagv_other.h>
#include <vehicle_client/vehicle_api.h>
#include <vehicle_sim/simulator.h>
#include <velmo_test_host/host.h>

#include "fake_controller.h"
#include "script_run.h"

#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testhost::Value;
using Clock = std::chrono::steady_clock;

const std::string kCompletedLine = "Navigation has completed.\n";
// Far more than any program here needs: one that waits for ever fails the
// test rather than holding it up.
constexpr int kEndsWithinMs = 20000;

// A robot program as the host generates it: the installation node's
// preamble with the bridge's port, then the lines of each node added.
class Program {
public:
    explicit Program(const JsonrpcServerPtr& bridge)
        : bridge_(bridge)
        , view_(std::make_shared<KivoagvProgramNodeView>(host_, bridge))
    {
        writer_->appendLine("local agv =sched.jsonrpc.proxy('http://127.0.0.1:" +
                            std::to_string(bridge->getServicePort()) + "/jsonrpc')");
    }

    Program& add(const std::map<std::string, Value>& stored)
    {
        auto model = host_->newDataModel();
        model->load(stored);
        KivoagvProgramNodeContribution node(host_, view_, model, testhost::Host::context(1), bridge_);
        node.generateScript(writer_);
        return *this;
    }

    std::string script() const { return writer_->script(); }

private:
    JsonrpcServerPtr bridge_;
    std::shared_ptr<testhost::Host> host_ = testhost::Host::create();
    std::shared_ptr<KivoagvProgramNodeView> view_;
    std::shared_ptr<testhost::LuaScriptWriter> writer_ = std::make_shared<testhost::LuaScriptWriter>();
};

std::map<std::string, Value> moveTo(const std::string& point, const std::string& speed = "")
{
    return {
        {"move_to_command", true}, {"advanced_point", point}, {"direction", std::string("default")}, {"speed", speed}};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The simulated vehicle on the test's own 127.x address, connected to a
// bridge as the panel's connect button leaves them.
struct SimulatedCell {
    explicit SimulatedCell(double timeScale)
        : vehicle({"", timeScale, {}})
    {
        EXPECT_GT(bridge->getServicePort(), 0);
        EXPECT_EQ(bridge->getKivoagvOther()->connect(vehicle.address()), 0);
        bridge->connectAgv(vehicle.address());
    }
    sim::VehicleModel::TaskState taskState()
    {
        return vehicle.withModel([](sim::VehicleModel& m) { return m.taskState(); });
    }

    sim::Simulator vehicle;
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
};

TEST(ProgramDrivesVehicle, MoveToAndSafeDetectThroughTheBridge)
{
    // Ten times as fast as the clock.
    SimulatedCell cell(10.0);
    Program program(cell.bridge);
    program.add(moveTo("LM5", "1.2"))
        .add({{"safe_detect_command", true},
              {"safe_detect_on_or_off", std::string("true")},
              {"safe_detect_stop_dist", std::string("0.8")},
              {"safe_detect_slow_dist", std::string("1.6")}});

    SCOPED_TRACE(program.script());
    const ScriptRun run = runScript(KIVO_RUN_SCRIPT, program.script());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_GE(run.out.size(), kCompletedLine.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - kCompletedLine.size()), kCompletedLine);
    EXPECT_TRUE(contains(run.out, "Navigation is running...\n"));

    const auto [state,
                pose] = cell.vehicle.withModel([](sim::VehicleModel& m) { return std::pair(m.taskState(), m.pose()); });
    EXPECT_EQ(state, sim::VehicleModel::Completed);
    EXPECT_DOUBLE_EQ(pose.x, 12.0);
    EXPECT_DOUBLE_EQ(pose.y, 7.0);

    EXPECT_TRUE(cell.bridge->getSafetyDetect());
    EXPECT_EQ(cell.bridge->getStopDist(), 0.8);
    EXPECT_EQ(cell.bridge->getSlowDist(), 1.6);
}

TEST(ProgramDrivesVehicle, AMoveToAnUnknownStationStopsTheProgramWithFailed)
{
    SimulatedCell cell(10.0);
    const std::string script = Program(cell.bridge).add(moveTo("LM99")).script();
    const ScriptRun run = runScript(KIVO_RUN_SCRIPT, script, kEndsWithinMs);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(contains(run.err, "Navigation to LM99 ended with FAILED.")) << run.err;
    EXPECT_FALSE(contains(run.out, kCompletedLine)) << run.out;
    EXPECT_EQ(cell.taskState(), sim::VehicleModel::Failed);
}

TEST(ProgramDrivesVehicle, CancelOnThePanelStopsARunningProgramWithCanceled)
{
    // At the clock's pace and a slow speed, the drive to LM5 lasts long
    // enough for the operator to cancel it.
    SimulatedCell cell(1.0);
    auto host = testhost::Host::create();
    KivoAgvWidget panel(cell.bridge, host->getKeyboardManager());
    auto* cancel = panel.findChild<QPushButton*>(QStringLiteral("pbn_cancel_navigation"));
    ASSERT_NE(cancel, nullptr);

    ScriptProcess program(KIVO_RUN_SCRIPT, Program(cell.bridge).add(moveTo("LM5", "0.2")).script());
    // The program has seen its navigation under way (a CANCELED it never saw
    // coming could be the one before's, and would take a second to count).
    ASSERT_TRUE(program.waitForOutput("Navigation is running...\n", kEndsWithinMs));
    ASSERT_EQ(cell.taskState(), sim::VehicleModel::Running);
    cancel->click();
    const Clock::time_point cancelled = Clock::now();

    const ScriptRun run = program.finish(kEndsWithinMs);
    EXPECT_LT(Clock::now() - cancelled, 1s);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(contains(run.err, "Navigation to LM5 ended with CANCELED.")) << run.err;
    EXPECT_FALSE(contains(run.out, kCompletedLine)) << run.out;
    EXPECT_EQ(cell.taskState(), sim::VehicleModel::Canceled);
}

// What the vehicle answers to a robot program's navigation: the go-to-target
// result, then task states in turn, the last one for good.
class ScriptedVehicle {
public:
    static constexpr int kNone = 0, kWaiting = 1, kRunning = 2, kSuspended = 3, kCompleted = 4, kFailed = 5,
                         kCanceled = 6;
    // Not a state: a failure reply, which the bridge reads as "-1".
    static constexpr int kUnreadable = -1;

    ScriptedVehicle()
    {
        controller_.setHandler([this](const fake::Received& request) -> std::vector<fake::Send> {
            const auto answer = [&](const nlohmann::json& body) {
                return std::vector<fake::Send>{fake::frame(vehicle_api::replyType(request.header.type), body.dump())};
            };
            std::lock_guard<std::mutex> lock(mutex_);
            if (request.header.type == vehicle_api::task::kGoTarget) {
                goTarget_ = Clock::now();
                return answer({{"ret_code", gotoResult_}});
            }
            if (request.header.type != vehicle_api::status::kTask) return {};
            const int state = states_.at(std::min(stateAnswers_, states_.size() - 1));
            ++stateAnswers_;
            if (state == kUnreadable) return answer({{"ret_code", -1}});
            return answer({{"ret_code", 0}, {"task_status", state}});
        });
        // Hundreds of state reads a case: keep none of them.
        controller_.setRecording(false);
    }

    const std::string& address() const { return controller_.address(); }

    void expect(int gotoResult, std::vector<int> states)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gotoResult_ = gotoResult;
        states_ = std::move(states);
        stateAnswers_ = 0;
        goTarget_.reset();
    }
    std::size_t stateAnswers()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stateAnswers_;
    }
    // When the go-to-target arrived.
    std::optional<Clock::time_point> goTarget()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return goTarget_;
    }

private:
    std::mutex mutex_;
    int gotoResult_ = 0;
    std::vector<int> states_{kCompleted};
    std::size_t stateAnswers_ = 0;
    std::optional<Clock::time_point> goTarget_;
    // Last, so that it stops answering before what it answers from goes.
    fake::FakeController controller_;
};

std::vector<int> times(std::size_t n, int state) { return std::vector<int>(n, state); }
std::vector<int> then(std::vector<int> first, const std::vector<int>& next)
{
    first.insert(first.end(), next.begin(), next.end());
    return first;
}

// Each pass of the program's wait reads the state once and sleeps 0.1 s, so
// where it ends is told by the reads it made: the time bounds below only
// catch a program that waits on far longer than its reads say.
TEST(ProgramOutcomes, TheProgramEndsAsTheNavigationDoes)
{
    using V = ScriptedVehicle;
    struct Case {
        const char* what;
        int gotoResult;
        std::vector<int> states;
        int exitCode;
        std::string error;      // what the program stops with; empty when it runs to its end
        std::size_t reads;      // the state reads made when it ends
        Clock::duration within; // from the go-to-target to the end; zero: not judged
    };
    // About a second and a half: longer than any navigation of the other cases.
    std::vector<int> longRun(24, V::kRunning);
    longRun.insert(longRun.begin(), V::kWaiting);
    longRun.insert(longRun.begin() + 12, 4, V::kSuspended);
    longRun.push_back(V::kCompleted);
    const std::vector<int> runThenDone = {V::kRunning, V::kCompleted};
    const std::vector<Case> cases = {
        {"COMPLETED after a few RUNNING",
         0,
         {V::kRunning, V::kRunning, V::kRunning, V::kRunning, V::kCompleted},
         0,
         "",
         5,
         {}},
        {"FAILED after RUNNING",
         0,
         {V::kRunning, V::kRunning, V::kRunning, V::kFailed},
         1,
         "Navigation to LM1 ended with FAILED.",
         4,
         3s},
        {"CANCELED after RUNNING",
         0,
         {V::kRunning, V::kRunning, V::kCanceled},
         1,
         "Navigation to LM1 ended with CANCELED.",
         3,
         3s},
        // The state still reads COMPLETED from the navigation before.
        {"go-to-target refused", 40010, {V::kCompleted}, 1, "Navigation to LM1 was refused with result 40010.", 0, 3s},
        {"waiting, a long RUNNING with a pause, then COMPLETED", 0, longRun, 0, "", longRun.size(), {}},
        // The state the navigation before left is not this one's outcome.
        {"an earlier FAILED, then RUNNING and COMPLETED", 0, then(times(2, V::kFailed), runThenDone), 0, "", 4, {}},
        {"an earlier CANCELED, then RUNNING and COMPLETED", 0, then(times(2, V::kCanceled), runThenDone), 0, "", 4, {}},
        {"an earlier COMPLETED, then RUNNING and COMPLETED",
         0,
         then(times(2, V::kCompleted), runThenDone),
         0,
         "",
         4,
         {}},
        {"RUNNING, then the vehicle forgot it",
         0,
         {V::kRunning, V::kNone},
         1,
         "Navigation to LM1 ended with NONE.",
         2,
         3s},
        {"FAILED from the first read, never under way",
         0,
         {V::kFailed},
         1,
         "Navigation to LM1 ended with FAILED.",
         11,
         3s},
        {"5 s that cannot be read, then RUNNING and COMPLETED",
         0,
         then(times(50, V::kUnreadable), runThenDone),
         0,
         "",
         52,
         {}},
        {"30 s that cannot be read",
         0,
         {V::kUnreadable},
         1,
         "Navigation to LM1: the vehicle could not be asked for its task state for 30 s (-1).",
         301,
         {}},
    };

    ScriptedVehicle vehicle;
    auto bridge = std::make_shared<JsonrpcServer>(0);
    bridge->connectAgv(vehicle.address());
    const std::string script = Program(bridge).add(moveTo("LM1")).script();
    SCOPED_TRACE(script);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vehicle.expect(c.gotoResult, c.states);
        // The slowest case waits 30 s of passes.
        const ScriptRun run = runScript(KIVO_RUN_SCRIPT, script, 30000 + 2 * kEndsWithinMs);
        const Clock::time_point end = Clock::now();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(vehicle.stateAnswers(), c.reads);
        if (c.within != Clock::duration::zero()) {
            ASSERT_TRUE(vehicle.goTarget());
            EXPECT_LT(end - *vehicle.goTarget(), c.within);
        }
        if (c.error.empty()) {
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(contains(run.out, kCompletedLine)) << run.out;
        } else {
            EXPECT_TRUE(contains(run.err, c.error)) << run.err;
            EXPECT_FALSE(contains(run.out, kCompletedLine)) << run.out;
        }
    }
}

// A controller that restarts forgets the navigation it was driving: the
// program waits through the time it is away, then stops with the state it
// finds instead of waiting for ever.
TEST(ProgramDrivesVehicle, ASimulatorRestartedDuringAMoveToEndsTheProgram)
{
    auto vehicle = std::make_unique<sim::Simulator>(sim::SimulatorOptions{"", 1.0, {}});
    const std::string address = vehicle->address();
    auto bridge = std::make_shared<JsonrpcServer>(0);
    bridge->connectAgv(address);
    const auto taskState = [&] { return vehicle->withModel([](sim::VehicleModel& m) { return m.taskState(); }); };

    ScriptProcess program(KIVO_RUN_SCRIPT, Program(bridge).add(moveTo("LM5", "0.2")).script());
    const auto deadline = Clock::now() + 20s;
    while (taskState() != sim::VehicleModel::Running && program.running() && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(taskState(), sim::VehicleModel::Running);

    vehicle.reset();
    // Away for a while: the program's reads fail meanwhile.
    std::this_thread::sleep_for(2s);
    vehicle = std::make_unique<sim::Simulator>(sim::SimulatorOptions{address, 1.0, {}});

    const ScriptRun run = program.finish(kEndsWithinMs);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(contains(run.err, "Navigation to LM5 ended with NONE.")) << run.err;
    EXPECT_FALSE(contains(run.out, kCompletedLine)) << run.out;
    EXPECT_EQ(taskState(), sim::VehicleModel::None);
}

TEST(ProgramDrivesVehicle, SafeDetectLinesChangeOnlyWhatTheyName)
{
    struct Case {
        const char* what;
        std::string onOrOff, stop, slow;
        int exitCode;
        bool on;
        double stopAfter, slowAfter;
    };
    // Before each line the bridge detects with 0.5 m and 1.5 m.
    const std::vector<Case> cases = {
        {"switched off, distances never entered", "false", "", "", 0, false, 0.5, 1.5},
        {"only the stop distance", "", "0.7", "", 0, true, 0.7, 1.5},
        {"only the slow distance", "", "", "2.5", 0, true, 0.5, 2.5},
        {"all three", "false", "0.8", "1.6", 0, false, 0.8, 1.6},
        {"a bad distance refuses the whole line", "false", "-1", "2", 1, true, 0.5, 1.5},
    };
    auto bridge = std::make_shared<JsonrpcServer>(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bridge->configSafeDetect(true, 0.5, 1.5);
        const std::string script = Program(bridge)
                                       .add({{"safe_detect_command", true},
                                             {"safe_detect_on_or_off", c.onOrOff},
                                             {"safe_detect_stop_dist", c.stop},
                                             {"safe_detect_slow_dist", c.slow}})
                                       .script();
        const ScriptRun run = runScript(KIVO_RUN_SCRIPT, script);
        EXPECT_EQ(run.exitCode, c.exitCode) << script << run.err;
        EXPECT_EQ(bridge->getSafetyDetect(), c.on);
        EXPECT_EQ(bridge->getStopDist(), c.stopAfter);
        EXPECT_EQ(bridge->getSlowDist(), c.slowAfter);
    }
}

} // namespace
