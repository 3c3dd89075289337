#include "installation/kivoagv_installation_node.h"

#include <script_run.h>
#include <velmo_test_host/host.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The preamble opens the proxy that the program nodes' lines call as `agv`:
// run with the host's script runtime, a call after it reaches the bridge.
TEST(InstallationPreambleInLua, OpensTheProxyTheProgramLinesCall)
{
    auto host = testhost::Host::create();
    auto bridge = std::make_shared<JsonrpcServer>(0);
    KivoagvInstallationNode node(host, nullptr, host->newDataModel(), bridge, testhost::Host::context(0));
    auto writer = std::make_shared<testhost::LuaScriptWriter>();
    node.generateScript(writer);
    writer->appendLine("print(agv.configSafeDetect(\"true\",\"1.25\",\"2.75\"))");

    const ScriptRun run = runScript(KIVO_RUN_SCRIPT, writer->script());
    SCOPED_TRACE(writer->script());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "0\n");
    EXPECT_TRUE(bridge->getSafetyDetect());
    EXPECT_EQ(bridge->getStopDist(), 1.25);
    EXPECT_EQ(bridge->getSlowDist(), 2.75);
}

} // namespace
