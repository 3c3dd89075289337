/*
 * Runs short scripts through the KIVO_RUN_SCRIPT executable with runScript and checks the exit
 * code and captured output: 0 when the script ends, 1 when it raises, 2 when it does not load. One
 * test checks which URLs the proxy accepts. Another drives an in-process JsonrpcServer, then reads
 * the server's state back to see what each call changed.
 */
#include <jsonrpc_bridge/jsonrpc_server.h>

#include "script_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the script's first line, binding agv to a loopback proxy on the given port, so each call
// in the script body reaches that port.
std::string preamble(int port)
{
    return "local agv =sched.jsonrpc.proxy('http://127.0.0.1:" + std::to_string(port) + "/jsonrpc')\n";
}

TEST(ScriptRuntime, TheProxyTakesOnlyHttpOnALoopbackAddress)
{
    // Each entry is refused for its own reason: another host, a name instead of an address, a
    // loopback prefix followed by a domain, the octet 256, another scheme, or no scheme at all.
    const std::vector<std::string> refused = {
        "http://10.0.0.1:8989/jsonrpc",
        "http://192.168.1.20/jsonrpc",
        "http://example.test/jsonrpc",
        "https://127.0.0.1/jsonrpc",
        "http://127.0.0.1.example.test/jsonrpc",
        "http://127.0.0.256/jsonrpc",
        "http://localhost:8989/jsonrpc",
        "ftp://127.0.0.1/jsonrpc",
        "127.0.0.1:8989",
    };
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        const ScriptRun run = runScript(KIVO_RUN_SCRIPT, "local agv = sched.jsonrpc.proxy('" + url + "')\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("sched.jsonrpc.proxy: refusing " + url), std::string::npos) << run.err;
    }
    // Any address in 127/8 and [::1] is accepted. Nothing listens on port 1, yet the exit code is
    // 0, so creating a proxy alone needs no answer.
    for (const std::string url : {"http://127.0.0.1:1/jsonrpc", "http://127.200.3.4:1/jsonrpc", "http://[::1]:1/x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(runScript(KIVO_RUN_SCRIPT, "local agv = sched.jsonrpc.proxy('" + url + "')\n").exitCode, 0);
    }
}

TEST(ScriptRuntime, CallsReachTheBridgeAndItsErrorsStopTheProgram)
{
    // Port 0 lets the server choose a free port, which getServicePort then reports to the
    // preamble.
    auto bridge = std::make_shared<JsonrpcServer>(0);
    ScriptRun run = runScript(KIVO_RUN_SCRIPT, preamble(bridge->getServicePort()) +
                                                   "print(agv.configSafeDetect(\"true\",\"0.5\",\"1.5\"))\n"
                                                   "sleep(0.01)\n"
                                                   "print(\"a\", 1, nil)\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The call's result prints as 0, and print joins its arguments with tabs, showing nil by name.
    EXPECT_EQ(run.out, "0\na\t1\tnil\n");
    EXPECT_TRUE(bridge->getSafetyDetect());
    EXPECT_EQ(bridge->getStopDist(), 0.5);
    EXPECT_EQ(bridge->getSlowDist(), 1.5);

    // The vehicle is not connected: the call raises, the next line never runs.
    run = runScript(KIVO_RUN_SCRIPT, preamble(bridge->getServicePort()) +
                                         "local state = agv.robot_status_task_req()\nprint(\"after\")\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("robot_status_task_req: SocketClient client has not logined (-32000)"), std::string::npos)
        << run.err;

    // "maybe" is neither boolean text, so the bridge answers -32602. The slow distance stays 1.5,
    // proving the refused call changed nothing.
    run = runScript(KIVO_RUN_SCRIPT,
                    preamble(bridge->getServicePort()) + "agv.configSafeDetect(\"maybe\",\"1\",\"2\")\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("(-32602)"), std::string::npos) << run.err;
    EXPECT_EQ(bridge->getSlowDist(), 1.5);

    // Nothing listens on port 1: a clear error, not a hang.
    run = runScript(KIVO_RUN_SCRIPT, preamble(1) + "agv.robot_status_task_req()\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("robot_status_task_req: no answer from http://127.0.0.1:1/jsonrpc"), std::string::npos)
        << run.err;
}

TEST(ScriptRuntime, AProgramThatDoesNotLoadExitsWithTwo)
{
    // An unterminated loop fails to load, which gives exit 2 and a message prefixed with the
    // runner's name, before any line runs.
    const ScriptRun run = runScript(KIVO_RUN_SCRIPT, "while true do\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("kivo_run_script: "), std::string::npos);
}

} // namespace
