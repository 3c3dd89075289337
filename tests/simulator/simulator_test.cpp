/*
 * Tests the simulator end to end through the real vehicle clients. A fixture starts a
 * sim::Simulator at ten times clock speed and connects five clients to it, all logging into one
 * stream. Tests send jog, navigation, map and push requests over the network and read the results
 * back through the status and push clients. They reach into the model directly through withModel
 * to read its pose or time, or to set an emergency and raise an alarm. A raw socket helper sends a
 * deeply nested request by hand, and two fixture-free tests cover refused addresses and clients
 * that connect while the simulator is still starting.
 */
#include <vehicle_sim/simulator.h>

#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_control.h>
#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/kivoagv_task.h>
#include <vehicle_client/vehicle_api.h>

#include "fake_controller.h"
#include "poll_until.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sim::VehicleModel;

// Most conditions ask the simulator over the network: every 5 ms is enough.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
{
    // Returns pollUntil's verdict, so a condition still false after the limit (20 s of clock time
    // by default) gives false rather than hanging the test.
    return pollUntil(condition, limit, 5ms);
}

// The simulator on a free 127.x address of its own, ten times as fast as
// the clock, with the vehicle clients connected to it.
class SimulatedVehicle : public ::testing::Test {
protected:
    // Each client connects in turn; a failed connect is recorded as a test failure but the test
    // still runs, so later checks may fail for that reason too.
    SimulatedVehicle()
    {
        for (SocketClient* client : std::initializer_list<SocketClient*>{&status, &control, &task, &config, &push}) {
            client->setLogger(&log);
            EXPECT_EQ(client->connect(simulator.address()), 0);
        }
    }

    VehicleModel::Pose pose()
    {
        // Reads the model itself rather than asking over the network, so the value does not pass
        // through the status client's conversion.
        return simulator.withModel([](VehicleModel& m) { return m.pose(); });
    }
    double simulatedTime()
    {
        // Simulated seconds, which here pass ten times as fast as clock seconds.
        return simulator.withModel([](VehicleModel& m) { return m.time(); });
    }

    // Declared before the clients, so it is built before they connect in the constructor and
    // destroyed only after they are.
    sim::Simulator simulator{{"", 10.0, {}}};
    // Gathers every client's log lines; the navigation test expects it to stay empty.
    std::ostringstream log;
    KivoagvStatus status;
    KivoagvControl control;
    KivoagvTask task;
    KivoagvConfig config;
    KivoagvPush push;
};

TEST_F(SimulatedVehicle, JogMovesAndStopsThePose)
{
    const RobotStatusLocation start = status.robot_status_loc_req();
    ASSERT_EQ(start.ret_code, 0);
    EXPECT_EQ(start.current_station, "LM1");
    EXPECT_EQ(control.robot_control_motion_req(0.5, 0, 0), 0);
    // At 0.5 m/s this takes about one simulated second, a tenth of a second of clock time.
    EXPECT_TRUE(waitFor([&] { return status.robot_status_loc_req().x > start.x + 0.5; }));
    EXPECT_EQ(control.robot_control_stop_req(), 0);
    // After the stop, one more simulated second must pass with the x coordinate exactly unchanged,
    // so any drift after the stop fails the test.
    const double stoppedAt = status.robot_status_loc_req().x;
    const double now = simulatedTime();
    ASSERT_TRUE(waitFor([&] { return simulatedTime() > now + 1.0; }));
    EXPECT_EQ(status.robot_status_loc_req().x, stoppedAt);
}

TEST_F(SimulatedVehicle, NavigationRunsThenCompletesAtTheStation)
{
    EXPECT_EQ(status.robot_status_task_req(), "NONE");
    EXPECT_EQ(task.robot_task_gotarget_req("LM2", KivoagvTask::kNoLimit, KivoagvTask::kNoLimit, KivoagvTask::kNoLimit,
                                           KivoagvTask::kNoLimit, ""),
              0);
    // The task reads RUNNING as soon as the goal request returns, before any further time has
    // passed.
    EXPECT_EQ(status.robot_status_task_req(), "RUNNING");
    EXPECT_TRUE(waitFor([&] { return status.robot_status_task_req() != "RUNNING"; }));
    EXPECT_EQ(status.robot_status_task_req(), "COMPLETED");
    const RobotStatusLocation at = status.robot_status_loc_req();
    EXPECT_EQ(at.current_station, "LM2");
    EXPECT_DOUBLE_EQ(at.x, 12.0);

    // An unknown station is still accepted with return code 0, but the task then reads FAILED.
    EXPECT_EQ(task.robot_task_gotarget_req("nowhere", 0, 0, 0, 0, ""), 0);
    EXPECT_EQ(status.robot_status_task_req(), "FAILED");
    // No client logged anything during either run, including the failed one.
    EXPECT_EQ(log.str(), "");
}

TEST_F(SimulatedVehicle, ServesTheMapThePushStreamAndSwitchedStates)
{
    const AgvMapDataType map = config.robot_config_downloadmap_req("warehouse");
    EXPECT_EQ(map.ret_code, 0);
    EXPECT_EQ(map.header.mapName, "warehouse");
    EXPECT_EQ(map.advancedPointList.size(), 9u);
    EXPECT_GT(map.normalPosList.size(), 1000u);
    EXPECT_EQ(status.robot_status_info_req().current_map, "warehouse");

    // The push stream is set up before the model changes, so later frames must carry the emergency
    // and the alarm.
    EXPECT_EQ(push.robot_push_config_req(50, {}, {}), 0);
    simulator.withModel([](VehicleModel& m) {
        m.setEmergency(true);
        m.raiseAlarm(VehicleModel::AlarmLevel::Fatal, 50001, "laser lost");
    });
    // Pushes arrive on their own schedule, so the test waits until one frame shows the emergency,
    // one fatal alarm and the map name.
    EXPECT_TRUE(waitFor([&] {
        const RobotPushData data = push.getRobotPushData();
        return data.emergency && data.fatals.size() == 1 && data.current_map == "warehouse";
    }));
    EXPECT_TRUE(status.robot_status_emergency_req().emergency);
}

// One frame written to the simulator as given, and the body of its answer.
std::string rawExchange(const std::string& address, std::uint16_t type, const std::string& body)
{
    // The answer stays empty if the connect fails or either read comes up short; the 10 s receive
    // limit bounds how long a silent simulator can hold the test.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // The config port, since map download is a config request.
    sa.sin_port = htons(fake::kConfigPort);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        FrameHeader header;
        header.type = type;
        header.length = static_cast<std::uint32_t>(body.size());
        const FrameHeader::Bytes head = header.encode();
        const std::string frame = std::string(head.begin(), head.end()) + body;
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        FrameHeader::Bytes replyHead{};
        if (::recv(fd, replyHead.data(), replyHead.size(), MSG_WAITALL) == static_cast<ssize_t>(replyHead.size())) {
            // The reply header gives the body length, which the second read must fill completely.
            answer.resize(FrameHeader::decode(replyHead).length);
            if (::recv(fd, answer.data(), answer.size(), MSG_WAITALL) != static_cast<ssize_t>(answer.size()))
                answer.clear();
        }
    }
    ::close(fd);
    return answer;
}

TEST_F(SimulatedVehicle, RefusesARequestNestedTooDeepAndGoesOn)
{
    // Valid JSON with 100000 nested arrays, far past the 128 levels the simulator accepts.
    const std::string deep = R"({"map_name":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(rawExchange(simulator.address(), vehicle_api::config::kDownloadMap, deep),
              R"({"err_msg":"the request body nests deeper than 128 levels","ret_code":1})");
    // The same simulator still answers a normal map request afterwards, so the refusal left it
    // serving.
    EXPECT_EQ(config.robot_config_downloadmap_req("warehouse").ret_code, 0);
}

TEST(SimulatorAddress, RefusesAnAddressOffThisMachine)
{
    // Both a LAN address and a host name are refused with invalid_argument.
    EXPECT_THROW(sim::Simulator({"192.168.1.10", 1.0, {}}), std::invalid_argument);
    EXPECT_THROW(sim::Simulator({"localhost", 1.0, {}}), std::invalid_argument);
    // The simulator program, named by KIVO_VEHICLE_SIM, must also refuse a non-local address and
    // exit with status 2.
    const std::string refused = std::string(KIVO_VEHICLE_SIM) + " --address 10.1.2.3 2>/dev/null";
    const int status = std::system(refused.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

// Clients already knocking when the simulator starts, as the host does when
// scripts/run starts both: its accept loops take connections while the
// constructor still starts them, and the first requests must be answered.
TEST(SimulatorStart, ServesClientsThatConnectWhileItStarts)
{
    const std::string address = "127.0.39.1"; // no other test listens there
    constexpr int kStarts = 100;
    // With four clients, all answered means the mask equals (1 << 4) - 1 = 15.
    constexpr int kClients = 4;
    std::atomic<int> round{0};
    std::atomic<unsigned> answered{0}; // a bit per client answered since this start
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            std::ostringstream refused; // one line per refused connect
            while (!stop) {
                KivoagvStatus status;
                status.setLogger(&refused);
                // The round is read before the request and checked after it, so an answer is only
                // credited to the start it was asked in.
                const int asked = round;
                try {
                    if (status.connect(address) == 0 && status.robot_status_loc_req().ret_code == 0 && asked == round)
                        answered |= 1u << c;
                } catch (const std::runtime_error&) {
                    // The simulator of the last start went away meanwhile.
                }
                // Emptied on each pass so the refused-connect lines do not pile up across
                // thousands of attempts.
                refused.str("");
            }
        });
    }
    for (int start = 0; start < kStarts; ++start) {
        SCOPED_TRACE(start);
        // Cleared before the simulator starts, so only answers from this start fill the mask.
        answered = 0;
        // Destroyed at the end of each pass, so the clients see each simulator go away and must
        // reconnect to the next.
        sim::Simulator simulator({address, 1.0, {}});
        // A start takes milliseconds; a request left unanswered holds its
        // client for the whole 10 s time limit.
        EXPECT_TRUE(pollUntil([&] { return answered == (1u << kClients) - 1; }, 5s));
        // Bumped before the simulator is destroyed, so answers still in flight from this start no
        // longer count.
        ++round;
    }
    // The clients check stop only between attempts, so each join waits for its current attempt to
    // finish.
    stop = true;
    for (auto& c : clients) c.join();
}

} // namespace
