#include "program/kivoagv_program_node_contribution.h"
#include "program/kivoagv_program_node_view.h"

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_client/kivoagv_other.h>
#include <vehicle_sim/simulator.h>
#include <velmo_test_host/host.h>

#include "script_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testhost::Value;

TEST(ProgramDrivesVehicle, MoveToAndSafeDetectThroughTheBridge)
{
    // The vehicle on the test's own 127.x address, ten times as fast as the clock.
    sim::Simulator vehicle({"", 10.0, {}});
    auto bridge = std::make_shared<JsonrpcServer>(0);
    ASSERT_GT(bridge->getServicePort(), 0);
    // As the panel's connect button: the other-group probe, then the bridge.
    ASSERT_EQ(bridge->getKivoagvOther()->connect(vehicle.address()), 0);
    bridge->connectAgv(vehicle.address());

    auto host = testhost::Host::create();
    auto view = std::make_shared<KivoagvProgramNodeView>(host, bridge);
    auto writer = std::make_shared<testhost::LuaScriptWriter>();
    // The installation node's preamble, with the bridge's port.
    writer->appendLine("local agv =sched.jsonrpc.proxy('http://127.0.0.1:" + std::to_string(bridge->getServicePort()) +
                       "/jsonrpc')");

    auto moveModel = host->newDataModel();
    moveModel->load({{"move_to_command", true},
                     {"advanced_point", std::string("LM5")},
                     {"direction", std::string("default")},
                     {"speed", std::string("1.5")}});
    KivoagvProgramNodeContribution moveTo(host, view, moveModel, testhost::Host::context(1), bridge);
    moveTo.generateScript(writer);

    auto safeModel = host->newDataModel();
    safeModel->load({{"safe_detect_command", true},
                     {"safe_detect_on_or_off", std::string("true")},
                     {"safe_detect_stop_dist", std::string("0.8")},
                     {"safe_detect_slow_dist", std::string("1.6")}});
    KivoagvProgramNodeContribution safeDetect(host, view, safeModel, testhost::Host::context(1), bridge);
    safeDetect.generateScript(writer);

    SCOPED_TRACE(writer->script());
    const ScriptRun run = runScript(KIVO_RUN_SCRIPT, writer->script());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string last = "Navigation has completed.\n";
    ASSERT_GE(run.out.size(), last.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
    EXPECT_NE(run.out.find("Navigation is running...\n"), std::string::npos);

    const auto [state, pose] = vehicle.withModel([](sim::VehicleModel& m) { return std::pair(m.taskState(), m.pose()); });
    EXPECT_EQ(state, sim::VehicleModel::Completed);
    EXPECT_DOUBLE_EQ(pose.x, 12.0);
    EXPECT_DOUBLE_EQ(pose.y, 7.0);

    EXPECT_TRUE(bridge->getSafetyDetect());
    EXPECT_EQ(bridge->getStopDist(), 0.8);
    EXPECT_EQ(bridge->getSlowDist(), 1.6);
}

} // namespace
