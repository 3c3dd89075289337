#include "installation/kivoagv_installation_node.h"

#include <velmo_test_host/host.h>

#include <QProcess>
#include <QString>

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

// Runs `program` in lua5.4; its standard output, or nothing when it failed.
std::string runLua(const std::string& program, std::string* errors)
{
    QProcess lua;
    lua.start(QStringLiteral(KIVO_LUA), {QStringLiteral("-")});
    if (!lua.waitForStarted(10000)) return {};
    lua.write(program.data(), static_cast<qint64>(program.size()));
    lua.closeWriteChannel();
    if (!lua.waitForFinished(30000)) {
        lua.kill();
        lua.waitForFinished(5000);
        return {};
    }
    *errors = lua.readAllStandardError().toStdString();
    if (lua.exitStatus() != QProcess::NormalExit || lua.exitCode() != 0) return {};
    return lua.readAllStandardOutput().toStdString();
}

// The preamble opens the proxy that the program nodes' lines call as `agv`.
TEST(InstallationPreambleInLua, OpensTheProxyTheProgramLinesCall)
{
    auto host = testhost::Host::create();
    auto bridge = std::make_shared<JsonrpcServer>(0);
    KivoagvInstallationNode node(host, nullptr, host->newDataModel(), bridge, testhost::Host::context(0));
    auto writer = std::make_shared<testhost::LuaScriptWriter>();
    node.generateScript(writer);
    writer->appendLine("agv.configSafeDetect(\"true\",\"1.5\",\"2.5\")");

    std::string errors;
    const std::string out = runLua(kRuntime + writer->script(), &errors);
    SCOPED_TRACE(writer->script());
    EXPECT_EQ(errors, "");
    EXPECT_EQ(out, "proxy http://127.0.0.1:" + std::to_string(bridge->getServicePort()) +
                       "/jsonrpc\ncall configSafeDetect 3\n");
}

} // namespace
