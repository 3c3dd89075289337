/*
 * Checks the built kivo_agv bundle from outside. It tests the archive and manifest, the libraries
 * the bundle needs, and whether bundle_probe can load it alone. It then drives the bundle through
 * a cppmicroservices Framework with install, start, stop and restart, and checks the services
 * registered and the JSON-RPC bridge built on each start. JsonrpcServer::census counts those
 * bridges. Tests that start the bundle hold BridgePortLock first, because each bridge listens on
 * port 8989.
 */
#include "bridge_port_lock.h"
#include "bundle_inspection.h"

#include <cppmicroservices/framework.h>
#include <jsonrpc_bridge/jsonrpc_server.h>
#include <zuno/velmo/installation_node.h>
#include <zuno/velmo/program_node.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

using cppmicroservices::Any;
using cppmicroservices::Bundle;
using cppmicroservices::Framework;
using cppmicroservices::ServiceReference;
using namespace bundle_inspection;
using ::testing::IsSupersetOf;

namespace {

TEST(KivoAgvBundle, IsBuiltAsABundle)
{
    expectBuiltBundle(KIVO_NM, KIVO_UNZIP, KIVO_AGV_BUNDLE, "kivo_agv");
    EXPECT_EQ(cppmicroservices::ReadBundleArchive(KIVO_AGV_BUNDLE).manifest,
              nlohmann::json::parse(R"({"bundle.symbolic_name":"kivo_agv","bundle.activator":true})"));
}

TEST(KivoAgvBundle, LoadsWithTheLibrariesBesideIt)
{
    std::set<std::string> needed;
    std::string runpath;
    // In readelf -d output each dynamic entry's value sits in square brackets. NEEDED lines name
    // libraries, and a RUNPATH or RPATH line gives the search path, with the last one read
    // winning.
    for (const std::string& line : lines(run(std::string(KIVO_READELF) + " -d " + quoted(KIVO_AGV_BUNDLE)))) {
        const auto open = line.find('['), close = line.rfind(']');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string value = line.substr(open + 1, close - open - 1);
        if (line.find("(NEEDED)") != std::string::npos) needed.insert(value);
        if (line.find("(RUNPATH)") != std::string::npos || line.find("(RPATH)") != std::string::npos) runpath = value;
    }
    EXPECT_THAT(needed,
                IsSupersetOf({"libvehicle_client.so", "libmap_canvas.so", "libview_prefs.so", "libjsonrpc_bridge.so"}));
    EXPECT_EQ(runpath, "$ORIGIN");

    // With LD_LIBRARY_PATH removed, the probe can only find the needed libraries through the
    // "$ORIGIN" runpath, that is, in the bundle's own folder.
    EXPECT_EQ(run("env -u LD_LIBRARY_PATH " + quoted(BUNDLE_PROBE) + " " + quoted(KIVO_AGV_BUNDLE)), "loaded\n");
}

TEST(KivoAgvBundle, InstallsAndStartsThroughTheFramework)
{
    const BridgePortLock port;
    Framework framework;
    Bundle bundle = framework.InstallBundle(KIVO_AGV_BUNDLE);
    EXPECT_EQ(bundle.GetSymbolicName(), "kivo_agv");
    EXPECT_EQ(bundle.GetState(), Bundle::State::Installed);

    bundle.Start();
    EXPECT_EQ(bundle.GetState(), Bundle::State::Active);
    // Stop returns the bundle to Installed, so a later Start runs the activator again.
    bundle.Stop();
    EXPECT_EQ(bundle.GetState(), Bundle::State::Installed);
    bundle.Start(); // each start makes its own bridge
    EXPECT_EQ(bundle.GetState(), Bundle::State::Active);

    const DestroyActivator destroy = destroyEntryPoint(KIVO_AGV_BUNDLE, "kivo_agv");
    ASSERT_NE(destroy, nullptr);
    destroy(nullptr);
}

// Both services carry the same vendor and version, each its node's class
// name, and only the services hold the bridge that Start made.
TEST(KivoAgvBundle, StartRegistersTheProgramThenTheInstallationNodeServiceAroundOneBridge)
{
    const BridgePortLock port;
    Framework framework;
    Bundle bundle = framework.InstallBundle(KIVO_AGV_BUNDLE);
    // built counts every bridge ever made and alive counts those still existing. Comparing against
    // this snapshot isolates this bundle's effect from bridges left by earlier tests.
    const JsonrpcServer::Census before = JsonrpcServer::census();
    bundle.Start();

    const JsonrpcServer::Census started = JsonrpcServer::census();
    EXPECT_EQ(started.built, before.built + 1);
    EXPECT_EQ(started.alive, before.alive + 1);
    EXPECT_EQ(started.lastPort, 8989);

    const std::vector<ServiceReference> program = framework.GetServiceReferences("zuno::velmo::ProgramNodeService");
    const std::vector<ServiceReference> installation = framework.GetServiceReferences(
        "zuno::velmo::InstallationNodeService");
    ASSERT_EQ(program.size(), 1u);
    ASSERT_EQ(installation.size(), 1u);
    // Service ids grow in registration order, so the lower id shows which service registered
    // first.
    EXPECT_LT(program[0].GetServiceId(), installation[0].GetServiceId()) << "the program node service comes first";
    EXPECT_EQ(program[0].GetBundleName(), "kivo_agv");

    struct Case {
        const ServiceReference& reference;
        std::string name;
    };
    for (const Case& c :
         {Case{program[0], "30KivoagvProgramNodeContribution"}, Case{installation[0], "23KivoagvInstallationNode"}}) {
        SCOPED_TRACE(c.reference.GetInterfaceId());
        const cppmicroservices::ServiceProperties& properties = c.reference.GetProperties();
        // Exactly three properties, so Name, VendorName and Version are the only ones registered.
        EXPECT_EQ(properties.size(), 3u);
        for (const char* key : {"Name", "VendorName"})
            EXPECT_EQ(c.reference.GetProperty(key).Type(), typeid(std::string)) << key;
        EXPECT_EQ(c.reference.GetProperty("Version").Type(), typeid(int));
        EXPECT_EQ(c.reference.GetProperty("Name"), Any(c.name));
        EXPECT_EQ(c.reference.GetProperty("VendorName"), Any(std::string("orvi-robotics")));
        EXPECT_EQ(c.reference.GetProperty("Version"), Any(1));
    }
    // A host asks by interface and the node's name.
    EXPECT_EQ(
        framework.GetServiceReferences<zuno::velmo::InstallationNodeService>({{"Name", "23KivoagvInstallationNode"}})
            .size(),
        1u);
    EXPECT_NE(framework.GetService<zuno::velmo::ProgramNodeService>(program[0]), nullptr);
    EXPECT_NE(framework.GetService<zuno::velmo::InstallationNodeService>(installation[0]), nullptr);

    // The services go with the stop, and the bridge with them.
    bundle.Stop();
    // After the stop, the old reference gives no service, and the bridge is gone with it.
    EXPECT_EQ(framework.GetService<zuno::velmo::ProgramNodeService>(program[0]), nullptr);
    EXPECT_EQ(JsonrpcServer::census().alive, before.alive);

    bundle.Start();
    // The restart built a second bridge on the same port, while only one is alive at a time.
    const JsonrpcServer::Census again = JsonrpcServer::census();
    EXPECT_EQ(again.built, before.built + 2) << "each start makes a bridge of its own";
    EXPECT_EQ(again.alive, before.alive + 1);
    EXPECT_EQ(again.lastPort, 8989);
    bundle.Stop();
    EXPECT_EQ(JsonrpcServer::census().alive, before.alive);
}

} // namespace
