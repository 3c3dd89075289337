/*
 * Checks the built kivo_agv bundle from outside and inside. The outside checks cover its archive
 * and manifest, the libraries its dynamic section needs, and its runpath. A probe must load it
 * with LD_LIBRARY_PATH unset. The framework must install, start, stop and restart it.
 */
#include "bundle_inspection.h"

#include <cppmicroservices/framework.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using cppmicroservices::Bundle;
using cppmicroservices::Framework;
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
    // Reads readelf -d output and takes the bracketed value of each line. NEEDED lines add a
    // library, and a RUNPATH or RPATH line sets the runpath, the last one winning.
    for (const std::string& line : lines(run(std::string(KIVO_READELF) + " -d " + quoted(KIVO_AGV_BUNDLE)))) {
        const auto open = line.find('['), close = line.rfind(']');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string value = line.substr(open + 1, close - open - 1);
        if (line.find("(NEEDED)") != std::string::npos) needed.insert(value);
        if (line.find("(RUNPATH)") != std::string::npos || line.find("(RPATH)") != std::string::npos) runpath = value;
    }
    EXPECT_THAT(needed, IsSupersetOf({"libvehicle_client.so", "libmap_canvas.so", "libview_prefs.so",
                                      "libjsonrpc_bridge.so"}));
    // $ORIGIN makes the loader search the bundle's own directory, which is where its libraries
    // must sit.
    EXPECT_EQ(runpath, "$ORIGIN");

    // With LD_LIBRARY_PATH removed, only the runpath can supply the libraries, so the probe prints
    // "loaded" only if they resolve from beside the bundle.
    EXPECT_EQ(run("env -u LD_LIBRARY_PATH " + quoted(BUNDLE_PROBE) + " " + quoted(KIVO_AGV_BUNDLE)), "loaded\n");
}

TEST(KivoAgvBundle, InstallsAndStartsThroughTheFramework)
{
    Framework framework;
    Bundle bundle = framework.InstallBundle(KIVO_AGV_BUNDLE);
    EXPECT_EQ(bundle.GetSymbolicName(), "kivo_agv");
    EXPECT_EQ(bundle.GetState(), Bundle::State::Installed);

    bundle.Start();
    EXPECT_EQ(bundle.GetState(), Bundle::State::Active);
    bundle.Stop();
    EXPECT_EQ(bundle.GetState(), Bundle::State::Installed);
    bundle.Start(); // each start makes its own bridge
    EXPECT_EQ(bundle.GetState(), Bundle::State::Active);

    const DestroyActivator destroy = destroyEntryPoint(KIVO_AGV_BUNDLE, "kivo_agv");
    // The assertion stops the test before a missing entry point could be called.
    ASSERT_NE(destroy, nullptr);
    destroy(nullptr);
}

} // namespace
