#include "installation/kivoagv_installation_node.h"

#include <lua_run.h>
#include <velmo_test_host/host.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The robot script runtime's JSON-RPC proxy, as far as the preamble needs it:
// it writes the URL it is opened with and each method called on it.
const char* const kRuntime = R"lua(
sched = {jsonrpc = {proxy = function(url)
  io.write("proxy ", url, "\n")
  return setmetatable({}, {__index = function(_, method)
    return function(...) io.write("call ", method, " ", select("#", ...), "\n") return 0 end
  end})
end}}
)lua";

// The preamble opens the proxy that the program nodes' lines call as `agv`.
TEST(InstallationPreambleInLua, OpensTheProxyTheProgramLinesCall)
{
    auto host = testhost::Host::create();
    auto bridge = std::make_shared<JsonrpcServer>(0);
    KivoagvInstallationNode node(host, nullptr, host->newDataModel(), bridge, testhost::Host::context(0));
    auto writer = std::make_shared<testhost::LuaScriptWriter>();
    node.generateScript(writer);
    writer->appendLine("agv.configSafeDetect(\"true\",\"1.5\",\"2.5\")");

    const LuaRun run = runLua(kRuntime + writer->script());
    SCOPED_TRACE(writer->script());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "proxy http://127.0.0.1:" + std::to_string(bridge->getServicePort()) +
                           "/jsonrpc\ncall configSafeDetect 3\n");
}

} // namespace
