/*
 * Tests the SafetyData holder, which can be neither copied nor moved. A holder that was never
 * stored to gives a default record. Records go in by assigning a record and come out by converting
 * to the record type, or through read() with a member pointer or a callable. While another thread
 * keeps storing, every copy and every read sees one whole record, and records arrive in the order
 * they were stored.
 */
#include "logic/safety_data.h"

#include <vehicle_client/records/laser.h>
#include <vehicle_client/records/map.h>
#include <vehicle_client/records/push.h>
#include <vehicle_client/records/status.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>

namespace {

// Because the holder cannot be copied, moved or copy-assigned, the only ways in and out are
// assigning a record, converting to one, and read().
static_assert(!std::is_copy_constructible_v<SafetyData<RobotStatusInfo>>);
static_assert(!std::is_move_constructible_v<SafetyData<RobotStatusInfo>>);
static_assert(!std::is_copy_assignable_v<SafetyData<RobotStatusInfo>>);

TEST(SafetyData, NeverStoredYieldsTheDefaultRecord)
{
    const SafetyData<RobotStatusLaser> laser;
    const SafetyData<AgvMapDataType> map;
    const SafetyData<RobotPushData> push;
    const SafetyData<RobotStatusTask> task;
    const SafetyData<RobotStatusInfo> info;

    EXPECT_TRUE(RobotStatusLaser(laser).lasers.empty());
    const AgvMapDataType mapCopy = map;
    EXPECT_TRUE(mapCopy.normalPosList.empty());
    EXPECT_TRUE(mapCopy.advancedPointList.empty());
    EXPECT_TRUE(mapCopy.advancedCurveList.empty());
    EXPECT_EQ(push.read(&RobotPushData::battery_level), 0.0);
    EXPECT_EQ(task.read(&RobotStatusTask::task_status), 0);
    // The lambda joins three string fields, so one comparison proves all three are empty.
    EXPECT_EQ(info.read([](const RobotStatusInfo& r) { return r.id + r.model + r.current_map; }), "");
    EXPECT_EQ(info.read(&RobotStatusInfo::ret_code), 0);
}

TEST(SafetyData, StoreThenCopyAndReadFields)
{
    SafetyData<RobotStatusBlock> holder;
    RobotStatusBlock block;
    block.blocked = true;
    block.block_x = 1.5;
    block.block_y = -2.5;
    block.ret_code = 0;
    holder = block;

    // Converting gives a snapshot: the later store below changes the holder, but this copy still
    // says blocked.
    const RobotStatusBlock copy = holder;
    EXPECT_TRUE(copy.blocked);
    EXPECT_EQ(copy.block_x, 1.5);

    // A field read hands back a value, not a reference into the record.
    static_assert(std::is_same_v<decltype(holder.read(&RobotStatusBlock::block_x)), double>);
    EXPECT_TRUE(holder.read(&RobotStatusBlock::blocked));
    // Two reads of one holder in one expression: each takes and releases the
    // lock on its own.
    EXPECT_EQ(holder.read(&RobotStatusBlock::block_x) + holder.read(&RobotStatusBlock::block_y), -1.0);

    // Several fields of one step in one locked read.
    double x = 0;
    double y = 0;
    // A callable passed to read() sees the whole record at once, so x and y come from the same
    // store.
    holder.read([&](const RobotStatusBlock& r) {
        x = r.block_x;
        y = r.block_y;
    });
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.5);

    block.blocked = false;
    holder = block;
    EXPECT_FALSE(holder.read(&RobotStatusBlock::blocked));
    EXPECT_TRUE(copy.blocked);
}

// Record number n: lasersOf(n) lasers of beamsOf(n) beams, each beam and
// the stamps saying n.
std::size_t lasersOf(int n) { return static_cast<std::size_t>(n % 7 + 1); }
std::size_t beamsOf(int n) { return static_cast<std::size_t>(n % 5 + 1); }

// Builds record n so that every part of it carries n. For example, n = 12 gives the stamp "12" and
// 12 % 7 + 1 = 6 lasers, each with 12 % 5 + 1 = 3 beams of dist 12.
RobotStatusLaser generation(int n)
{
    RobotStatusLaser scan;
    scan.create_on = std::to_string(n);
    scan.lasers.resize(lasersOf(n));
    for (LaserData& laser : scan.lasers) {
        laser.header.frame_id = scan.create_on;
        laser.beams.resize(beamsOf(n));
        for (BeamData& beam : laser.beams) beam.dist = n;
    }
    return scan;
}

::testing::AssertionResult whole(const RobotStatusLaser& scan)
{
    // An empty stamp counts as whole only with no lasers, because that is the default record a
    // holder gives before its first store.
    if (scan.create_on.empty()) {
        if (scan.lasers.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "lasers without a stamp";
    }
    // The stamp gives back n, and every size and value is checked against generation(n), so a copy
    // mixing two stores shows up as a mismatch.
    const int n = std::stoi(scan.create_on);
    if (scan.lasers.size() != lasersOf(n)) return ::testing::AssertionFailure() << "laser count not of record " << n;
    for (const LaserData& laser : scan.lasers) {
        if (laser.header.frame_id != scan.create_on || laser.beams.size() != beamsOf(n))
            return ::testing::AssertionFailure() << "a laser not of record " << n;
        for (const BeamData& beam : laser.beams)
            if (beam.dist != n) return ::testing::AssertionFailure() << "a beam not of record " << n;
    }
    return ::testing::AssertionSuccess();
}

// The polling thread stores while the GUI thread copies and reads: every
// copy and every read is one whole record.
TEST(SafetyData, CopiesWhileAnotherThreadStoresAreWhole)
{
    // 3000 stores keep the poller busy long enough for the reader loop to overlap many of them.
    constexpr int kStores = 3000;
    SafetyData<RobotStatusLaser> holder;
    std::atomic<bool> done{false};
    std::thread poller([&] {
        for (int n = 1; n <= kStores; ++n) holder = generation(n);
        done = true;
    });

    int checks = 0;
    int lastSeen = 0;
    // The loop runs at least once even if the poller finishes first, so checks is never zero.
    while (!done || checks == 0) {
        const RobotStatusLaser copy = holder;
        ASSERT_TRUE(whole(copy));
        // Stamp and beam total are taken in one locked read, so they must describe the same
        // record.
        const auto [stamp, beams] = holder.read([](const RobotStatusLaser& r) {
            std::size_t count = 0;
            for (const LaserData& laser : r.lasers) count += laser.beams.size();
            return std::make_pair(r.create_on, count);
        });
        // n = 0 stands for the default record, which has no beams.
        const int n = stamp.empty() ? 0 : std::stoi(stamp);
        ASSERT_EQ(beams, n == 0 ? 0u : lasersOf(n) * beamsOf(n));
        // Stores go in ascending n, so seeing a smaller n later would mean an older record came
        // back.
        ASSERT_GE(n, lastSeen) << "stores arrive in order";
        lastSeen = n;
        ++checks;
    }
    poller.join();
    EXPECT_TRUE(whole(holder));
    // After join the holder keeps the last store, record 3000.
    EXPECT_EQ(RobotStatusLaser(holder).create_on, std::to_string(kStores));
}

} // namespace
