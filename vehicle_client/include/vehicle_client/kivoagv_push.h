#pragma once

#include <vehicle_client/records/push.h>
#include <vehicle_client/socket_client.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The push group of the vehicle controller's API, port 19301. A reader thread,
// started by the constructor, takes the frames the controller pushes while
// the client is connected and keeps the latest as a RobotPushData. When the
// controller closes the stream, the client closes its end and no longer
// reports connected; the last record stays, with the time it was taken.
//
// The reader and the configuration request share the connection through the
// base's listen() and stream exchange: a frame is always read whole by one of
// them, push frames met by the exchange go to the record as well, and each
// stored record carries its frame's number so an older frame never replaces
// a newer one.
class KivoagvPush : public SocketClient {
public:
    KivoagvPush();
    ~KivoagvPush();
    KivoagvPush(const KivoagvPush&) = delete;
    KivoagvPush& operator=(const KivoagvPush&) = delete;

    // Type 9300. -1 leaves the interval out, an empty list leaves its key
    // out; with nothing set the body is null. The reply's "ret_code", -1
    // without one; a reply that carries a code replaces the push record.
    int robot_push_config_req(int interval, const std::vector<std::string>& included_fields,
                              const std::vector<std::string>& excluded_fields);

    // A copy of the latest record.
    RobotPushData getRobotPushData();

    // The latest record with the time it was stored, read together so that
    // they always belong to each other. The record outlives its connection:
    // its age tells whether it is still the vehicle's current state.
    struct TimedPushData {
        RobotPushData data;
        // The clock's epoch while the record is still the default one.
        std::chrono::steady_clock::time_point taken;
    };
    TimedPushData getTimedRobotPushData();

private:
    // The reader loop, run by the reader thread alone.
    void update();
    enum class Taken {
        Stored,
        Dropped,    // not JSON (or nested too deep), or not a record
        FailedRead, // "status" false: the reader pauses
    };
    Taken take(const Frame& frame);
    void takeNewest(const std::vector<Frame>& frames);
    void store(RobotPushData& record, std::uint64_t order);
    // Sleeps unless the listener is being destroyed.
    void restUnlessStopping(std::chrono::milliseconds duration) const;

    std::unique_ptr<std::thread> reader_thread;
    std::mutex data_mutex;
    RobotPushData push_data;
    std::atomic<bool> running{true};
    std::uint64_t push_order = 0;                     // the number of the frame in push_data; guarded by data_mutex
    std::chrono::steady_clock::time_point push_taken; // when push_data was stored; guarded by data_mutex
    int stop_fd = -1; // readable once the destructor starts: ends every wait of the reader
};
