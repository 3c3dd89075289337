#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/testing/io_time_limit.h>
#include <vehicle_client/vehicle_api.h>

#include "capture.h"
#include "fake_controller.h"
#include "poll_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Frame k of the stream (k from 1): every field follows from k, so a record
// mixed from two frames, or cut from a split one, shows.
std::string streamFrame(std::uint64_t k)
{
    const auto v = static_cast<double>(k);
    json di = json::array();
    for (std::uint64_t i = 0; i < k % 4 + 1; ++i) di.push_back({{"id", k}, {"status", true}});
    return json{{"x", v}, {"y", -v}, {"vehicle_id", "frame-" + std::to_string(k)}, {"DI", di}}.dump();
}

// A configuration reply echoes the interval it was sent.
std::string configReply(int interval)
{
    return json{{"ret_code", interval}, {"vehicle_id", "reply-" + std::to_string(interval)}, {"y", interval}}.dump();
}

// Empty when the record is the default one, a whole frame or a whole reply;
// otherwise what is wrong. `frame` is the frame's number, or 0.
std::string checkRecord(const RobotPushData& r, std::uint64_t& frame)
{
    frame = 0;
    const std::string& id = r.vehicle_id;
    if (id.empty()) return r.x == 0 && r.y == 0 && r.DI.empty() ? "" : "default record with fields set";
    if (id.rfind("reply-", 0) == 0)
        return r.x == 0 && r.y == std::stod(id.substr(6)) && r.DI.empty() ? "" : "torn reply " + id;
    if (id.rfind("frame-", 0) != 0) return "unknown record " + id;
    frame = std::stoull(id.substr(6));
    const auto v = static_cast<double>(frame);
    if (r.x != v || r.y != -v || r.DI.size() != frame % 4 + 1) return "torn frame " + id;
    for (const DigitalIOStatus& d : r.DI)
        if (d.id != static_cast<int>(frame)) return "torn frame " + id;
    return "";
}

// Push frames stream in while other threads send the configuration request,
// connect and disconnect, and a third reads the record as the panel does:
// every reply must be the request's own, every record whole, and no frame
// older than one already seen may come back.
TEST(PushStress, StreamWithConfigurationConnectAndDisconnectFromOtherThreads)
{
    vehicle_client::testing::ScopedIoTimeLimit limit{2s};
    fake::FakeController controller({fake::kPushPort});
    controller.setHandler([](const fake::Received& r) -> std::vector<fake::Send> {
        if (r.header.type != vehicle_api::push::kConfig) return {};
        return {fake::frame(vehicle_api::replyType(vehicle_api::push::kConfig),
                            configReply(json::parse(r.body).at("interval").get<int>()))};
    });
    CoutCapture quiet; // failed exchanges print their error
    KivoagvPush client;
    std::ostringstream log;
    client.setLogger(&log);
    ASSERT_EQ(client.connect(controller.address()), 0);
    controller.startStreaming(
        fake::kPushPort, [](std::uint64_t n) { return fake::frame(vehicle_api::push::kFrame, streamFrame(n + 1)); },
        50us);

    std::atomic<bool> stop{false};
    std::atomic<int> ownReplies{0}, noReply{0}, wrongReplies{0}, transportErrors{0};
    std::thread configurer([&] {
        for (int interval = 1; !stop; ++interval) {
            try {
                const int result = client.robot_push_config_req(interval, {"x", "y"}, {});
                if (result == interval)
                    ++ownReplies;
                else if (result == -1)
                    ++noReply;
                else
                    ++wrongReplies;
            } catch (const json::exception& e) {
                ADD_FAILURE() << "a reply that is no whole JSON: " << e.what();
                ++wrongReplies;
            } catch (const std::runtime_error&) {
                ++transportErrors; // connect or disconnect got in between
                std::this_thread::sleep_for(1ms);
            }
        }
    });
    std::thread connector([&] {
        for (int i = 0; !stop; ++i) {
            std::this_thread::sleep_for(15ms);
            if (i % 3 == 2)
                client.disconnect();
            else
                client.connect(controller.address());
        }
    });
    std::atomic<int> records{0};
    std::thread panel([&] {
        std::uint64_t newest = 0;
        while (!stop) {
            std::uint64_t frame = 0;
            const std::string problem = checkRecord(client.getRobotPushData(), frame);
            if (!problem.empty()) {
                ADD_FAILURE() << problem;
                return;
            }
            if (frame) {
                if (frame < newest) {
                    ADD_FAILURE() << "frame " << frame << " came back after frame " << newest;
                    return;
                }
                newest = frame;
            }
            ++records;
            std::this_thread::sleep_for(100us);
        }
    });

    std::this_thread::sleep_for(1500ms);
    stop = true;
    configurer.join();
    connector.join();
    panel.join();

    EXPECT_GT(ownReplies, 0);
    EXPECT_EQ(wrongReplies, 0);
    EXPECT_GT(records, 0);

    // Settled: the next request gets its own reply and the last frame is taken.
    ASSERT_EQ(client.connect(controller.address()), 0);
    EXPECT_EQ(client.robot_push_config_req(424242, {}, {}), 424242);
    controller.stopStreaming();
    controller.send(fake::kPushPort, {fake::frame(vehicle_api::push::kFrame, streamFrame(1'000'000))});
    // The reader may first have a full socket buffer of frames to go through.
    pollUntil([&] { return client.getRobotPushData().vehicle_id == "frame-1000000"; }, 20s, 2ms);
    EXPECT_EQ(client.getRobotPushData().vehicle_id, "frame-1000000");
    std::cerr << "own replies " << ownReplies << ", without reply " << noReply << ", transport errors "
              << transportErrors << ", records read " << records << '\n';
}

} // namespace
