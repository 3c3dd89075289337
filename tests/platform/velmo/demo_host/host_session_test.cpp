// The scripted session of kivo_agv_host, run as `scripts/run` runs it without
// a display, against the simulated vehicle on the test's own 127.x address.
#include "image_check.h"

#include <bridge_port_lock.h>

#include <vehicle_sim/simulator.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(HostSession, ConnectsDrawsTheMapJogsRunsTheProgramToCompletedAndSeesThePerson)
{
    // Longer than elsewhere: another run's session under the sanitizers may hold the port for minutes.
    const BridgePortLock port{std::chrono::seconds(400)};
    // Three times as fast as the clock: the person walks past the station
    // the program drives to every few seconds.
    sim::Simulator vehicle({"", 3.0, {}});
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString shots = work.filePath(QStringLiteral("shots"));

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KIVO_AGV_CONFIG_DIR"), work.path());
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(KIVO_AGV_HOST), {QStringLiteral("--address"), QString::fromStdString(vehicle.address()),
                                               QStringLiteral("--scripted-session"), shots});
    ASSERT_TRUE(host.waitForStarted(10000));
    const bool ended = host.waitForFinished(800 * 1000);
    if (!ended) host.kill(), host.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    SCOPED_TRACE("standard output:\n" + out.toStdString() + "\nstandard error:\n" + err.right(6000).toStdString());
    ASSERT_TRUE(ended);
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("session: every step passed")));

    const QString program = read(QDir(shots).filePath(QStringLiteral("program-output.txt")));
    EXPECT_TRUE(program.contains(QStringLiteral("Navigation has completed.\n"))) << program.toStdString();
    EXPECT_TRUE(program.contains(QStringLiteral("reached COMPLETED"))) << program.toStdString();
    const auto [state,
                pose] = vehicle.withModel([](sim::VehicleModel& m) { return std::pair(m.taskState(), m.pose()); });
    EXPECT_EQ(state, sim::VehicleModel::Completed);
    EXPECT_DOUBLE_EQ(pose.x, 12.0);
    EXPECT_DOUBLE_EQ(pose.y, 7.0);

    // Every step left the panel's pages and the program page; from the map
    // step on, the map view shows the drawn map.
    const QStringList steps = {QStringLiteral("01-connect"), QStringLiteral("02-map"), QStringLiteral("03-jog"),
                               QStringLiteral("04-program"), QStringLiteral("05-obstacle")};
    for (const QString& step : steps) {
        SCOPED_TRACE(step.toStdString());
        const QStringList pages = QDir(shots).entryList({step + QStringLiteral("-panel-*.png")});
        EXPECT_GE(pages.size(), step == steps.front() ? 1 : 5);
        const QImage programPage(QDir(shots).filePath(step + QStringLiteral("-program.png")));
        EXPECT_GT(demohost::foregroundShare(programPage), 0.01);
        if (step == steps.front()) continue;
        const QImage map(QDir(shots).filePath(step + QStringLiteral("-map.png")));
        ASSERT_FALSE(map.isNull());
        EXPECT_GE(map.width() * map.height(), 300 * 200);
        EXPECT_GT(demohost::foregroundShare(map), 0.02) << "the map is drawn in the map area";
    }
}

} // namespace
