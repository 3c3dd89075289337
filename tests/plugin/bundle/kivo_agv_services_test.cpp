// The bundle as a host uses it: its services looked up through the
// framework, their nodes and views made with the in-process test host, and a
// generated program run against the simulated vehicle.
#include "bridge_port_lock.h"
#include "gui_wait.h"
#include "script_run.h"

#include <cppmicroservices/framework.h>
#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_sim/simulator.h>
#include <velmo_test_host/host.h>
#include <zuno/velmo/installation_node.h>
#include <zuno/velmo/program_node.h>

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using cppmicroservices::Framework;
using namespace zuno::velmo;

// Builds an empty widget with a vertical layout, standing in for the container a host hands to a
// view's buildUi; the caller owns it, and the page goes when the pointer is reset.
std::unique_ptr<QWidget> container()
{
    auto widget = std::make_unique<QWidget>();
    new QVBoxLayout(widget.get());
    return widget;
}

template <class I>
std::shared_ptr<I> service(const Framework& framework, const char* name)
{
    const auto references = framework.GetServiceReferences<I>({{"Name", std::string(name)}});
    return references.size() == 1 ? framework.GetService<I>(references[0]) : nullptr;
}

TEST(KivoAgvServices, InstallationPanelProgramNodesAndAWholeProgramThroughTheLoadedBundle)
{
    const BridgePortLock port;
    // The vehicle on the test's own 127.x address, ten times as fast as the clock.
    sim::Simulator vehicle({"", 10.0, {}});
    // Counts the live bridges before the bundle starts, so the final check can show that stopping
    // the bundle leaves none of its own bridges alive.
    const long bridgesBefore = JsonrpcServer::census().alive;

    Framework framework;
    cppmicroservices::Bundle bundle = framework.InstallBundle(KIVO_AGV_BUNDLE);
    // The services are looked up only after Start.
    bundle.Start();
    auto installationService = service<InstallationNodeService>(framework, "23KivoagvInstallationNode");
    auto programService = service<ProgramNodeService>(framework, "30KivoagvProgramNodeContribution");
    // ASSERT_NE ends the test here, so nothing below ever calls through a null service.
    ASSERT_NE(installationService, nullptr);
    ASSERT_NE(programService, nullptr);

    auto host = testhost::Host::create();
    std::unique_ptr<QWidget> installationPage = container();
    std::unique_ptr<QWidget> programPage = container();

    // A stored installation: the vehicle's address, reconnecting on its own.
    auto installationModel = host->newDataModel();
    installationModel->load({{"ip_address", vehicle.address()}, {"auto_reconnect", std::string("true")}});
    // The order matters: the view is made first, the node is given that view, buildUi is given the
    // node, and only then is the node opened.
    InstallationNodeViewPtr installationView = installationService->createView(host);
    InstallationNodeContributionPtr installation = installationService->createInstallationNode(
        host, installationView, installationModel, host->context(1));
    installationView->buildUi(widgetHandle(installationPage.get()), installation);
    installation->openView();

    QWidget* panel = installationPage->findChild<QWidget*>(QStringLiteral("KivoAgvWidget"));
    ASSERT_NE(panel, nullptr) << "the operator panel is built into the host's container";
    auto* connectButton = panel->findChild<QPushButton*>(QStringLiteral("pbn_connect"));
    ASSERT_NE(connectButton, nullptr);
    // processEventsUntil keeps the Qt event loop turning for up to 30 s, so the panel's updates
    // from the reconnect thread are delivered while the test waits for the button text.
    ASSERT_TRUE(processEventsUntil([&] { return connectButton->text() == QStringLiteral("Disconnect"); }, 30s))
        << "the reconnect thread connects the panel; the button shows " << connectButton->text().toStdString();

    ProgramNodeViewPtr programView = programService->createView(host);
    // One holder shared by every program node: buildUi is given it once, show() later picks which
    // node it presents, and show(nullptr) empties it before teardown.
    auto shown = std::make_shared<testhost::ShownContribution<ProgramNodeContribution>>();
    programView->buildUi(widgetHandle(programPage.get()), shown);
    EXPECT_NE(programPage->findChild<QWidget*>(QStringLiteral("KivoagvProgramNodeView")), nullptr);

    auto moveModel = host->newDataModel();
    moveModel->load({{"program_node_is_defined", true},
                     {"move_to_command", true},
                     {"advanced_point", std::string("LM5")},
                     {"direction", std::string("default")},
                     {"speed", std::string("1.2")}});
    auto safeModel = host->newDataModel();
    safeModel->load({{"program_node_is_defined", true},
                     {"safe_detect_command", true},
                     {"safe_detect_on_or_off", std::string("true")},
                     {"safe_detect_stop_dist", std::string("0.8")},
                     {"safe_detect_slow_dist", std::string("1.6")}});
    // Both nodes share the one program view, differing only in their models.
    ProgramNodeContributionPtr moveTo = programService->createNode(host, programView, moveModel, host->context(1));
    ProgramNodeContributionPtr safeDetect = programService->createNode(host, programView, safeModel, host->context(1));
    // Each node is shown in the shared view and opened in turn, and each must report itself
    // defined from its loaded model.
    for (const ProgramNodeContributionPtr& node : {moveTo, safeDetect}) {
        shown->show(node);
        node->openView();
        EXPECT_TRUE(node->isDefined());
    }

    // The installation's preamble is written first, because it opens the proxy that the program
    // nodes' lines call.
    auto writer = std::make_shared<testhost::LuaScriptWriter>();
    installation->generateScript(writer);
    ASSERT_FALSE(writer->lines().empty());
    ASSERT_NE(writer->lines()[0].find("http://127.0.0.1:8989/jsonrpc"), std::string::npos)
        << writer->lines()[0] << "\nanother program holds port 8989: the bundle's bridge cannot serve scripts";
    moveTo->generateScript(writer);
    safeDetect->generateScript(writer);

    SCOPED_TRACE(writer->script());
    const ScriptRun run = runScript(KIVO_RUN_SCRIPT, writer->script());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string last = "Navigation has completed.\n";
    // Guards the substr below: if the output were shorter than the expected last line, the
    // subtraction would wrap to a huge position and substr would throw instead of failing with the
    // output shown.
    ASSERT_GE(run.out.size(), last.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
    // Reads the task state and pose together inside one withModel call on the simulator's model;
    // the script must leave the task Completed at pose (12, 7).
    const auto [state,
                pose] = vehicle.withModel([](sim::VehicleModel& m) { return std::pair(m.taskState(), m.pose()); });
    EXPECT_EQ(state, sim::VehicleModel::Completed);
    EXPECT_DOUBLE_EQ(pose.x, 12.0);
    EXPECT_DOUBLE_EQ(pose.y, 7.0);

    // As a host closing: the pages go, then the installation view, which the
    // pointer handed out never deletes; with the services gone, so is the bridge.
    shown->show(nullptr);
    moveTo.reset();
    safeDetect.reset();
    programView.reset();
    programPage.reset();
    installationPage.reset();
    // The shared pointer never deletes the installation view, so the object is deleted through its
    // QObject by hand before the pointer is cleared.
    delete dynamic_cast<QObject*>(installationView.get());
    installationView.reset();
    installation.reset();
    installationService.reset();
    programService.reset();
    bundle.Stop();
    // Once the services are released and the bundle is stopped, the number of live bridges must
    // return to the count taken before the bundle started.
    EXPECT_EQ(JsonrpcServer::census().alive, bridgesBefore);
}

} // namespace
