// kivo_agv_host closed while its vehicle's address drops every packet: the
// plug-in's connects wait for their whole time limit, the process must not.
#include <bridge_port_lock.h>

#include "fake_controller.h"

#include <jsonrpc_bridge/jsonrpc_server.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Whether something listens on 127.0.0.1:8989.
bool bridgeListens()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(8989);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool listening = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return listening;
}

TEST(HostClose, EndsAtOnceWhileTheVehicleDropsPacketsAndFreesTheBridgePort)
{
    const BridgePortLock port{std::chrono::seconds(400)};
    fake::FakeController vehicle;
    vehicle.stopAccepting(fake::FakeController::Away::Ignore);
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KIVO_AGV_CONFIG_DIR"), work.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(KIVO_AGV_HOST), {QStringLiteral("--address"), QString::fromStdString(vehicle.address())});
    ASSERT_TRUE(host.waitForStarted(10000));
    const auto started = Clock::now();
    while (!bridgeListens() && Clock::now() - started < 120s) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(bridgeListens()) << "the host came up";
    // The reconnect thread's connect to the address is under way by now;
    // it waits for the clients' 10 s limit.
    std::this_thread::sleep_for(500ms);

    const auto closed = Clock::now();
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
    const bool ended = host.waitForFinished(30000);
    const auto took = Clock::now() - closed;
    if (!ended) host.kill(), host.waitForFinished(5000);

    ASSERT_TRUE(ended);
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    // The host's own limit is 0.7 s; what it waited for before is 10 s.
    EXPECT_LT(took, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    JsonrpcServer next(8989);
    EXPECT_EQ(next.getServicePort(), 8989) << "the port is free for the next host";
}

} // namespace
