// Replies over links of every speed, at the product's own 10 s limit: a
// large map on a slow link arrives, a reply dripped a byte at a time ends.
#include "support/synthetic_map.h"

#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/testing/io_time_limit.h>
#include <vehicle_client/vehicle_api.h>

#include "fake_controller.h"
#include "poll_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kDownload = vehicle_api::config::kDownloadMap;

// The reply frame to a download, `chunk` bytes every `every`.
std::vector<fake::Send> throttled(const std::string& body, std::size_t chunk, std::chrono::milliseconds every)
{
    const std::string frame = fake::frame(vehicle_api::replyType(kDownload), body).bytes;
    std::vector<fake::Send> sends;
    for (std::size_t at = 0; at < frame.size(); at += chunk) {
        sends.push_back(fake::raw(frame.substr(at, chunk)));
        sends.push_back(fake::pause(every));
    }
    return sends;
}

class SlowLink : public ::testing::Test {
protected:
    SlowLink()
    {
        config.setLogger(&log);
        EXPECT_EQ(config.connect(controller.address()), 0);
    }
    vehicle_client::testing::ScopedIoTimeLimit real{10s};
    fake::FakeController controller{{fake::kConfigPort}};
    std::ostringstream log;
    KivoagvConfig config;
};

// 16 MiB at 256 KiB/s: more than a minute, six times the limit, and every
// byte of it read.
TEST_F(SlowLink, ALargeMapAtAQuarterMegabyteASecondArrives)
{
    bench_support::SyntheticMapSize size;
    size.normalPoints = 220000;
    const std::string map = bench_support::syntheticMapJson(size);
    ASSERT_GE(map.size(), 16u << 20);
    controller.on(kDownload, throttled(map, 16 * 1024, 64ms));

    const auto start = Clock::now();
    const AgvMapDataType got = config.robot_config_downloadmap_req("synthetic");
    EXPECT_GE(Clock::now() - start, 60s) << "the link was not as slow as meant";
    EXPECT_EQ(got.ret_code, 0) << log.str();
    EXPECT_EQ(got.header.mapName, "synthetic");
    EXPECT_EQ(got.normalPosList.size(), static_cast<std::size_t>(size.normalPoints));
    EXPECT_TRUE(config.hasConnected());
}

// A byte a second never leaves the 10 s without progress, yet it is far
// below any working link: the exchange ends one limit after the first byte
// (a look every tenth of it), long before the 600 s the reply would take.
TEST_F(SlowLink, AReplyDrippedAByteASecondEndsOneLimitAfterItsFirstByte)
{
    controller.on(kDownload, throttled(std::string(600, ' ') + "{}", 1, 1s));

    const auto start = Clock::now();
    EXPECT_THROW(config.robot_config_downloadmap_req("slow"), std::runtime_error);
    const auto took = Clock::now() - start;
    EXPECT_FALSE(config.hasConnected());
    EXPECT_GE(took, 10s) << "cut before a whole limit of it";
    // Twice the limit: cut by the floor, not by an end the drip would reach.
    EXPECT_LT(took, 20s);
    // The controller hears that the client gave up.
    EXPECT_TRUE(controller.waitOpenConnections(fake::kConfigPort, 0, 5s));
}

} // namespace
