#pragma once

#include <vehicle_client/frame_header.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <system_error>

// Blocking frame I/O on a non-blocking native socket. Each call waits for
// readiness with a deadline, so "10 s without progress" really holds: asio's
// blocking calls would wait again for ever after SO_RCVTIMEO fires.
namespace vehicle_client::detail {

// How fast the bytes of a reply come. A reply that keeps coming is waited
// for however long it is (a large map on a slow link); one that comes slower
// than a floor no working link goes below is given up, so a reply dripped a
// byte at a time still ends. Judged over the last `window`, from a window
// after the first byte on.
class Pace {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint64_t kFloorBytesPerSecond = 16 * 1024;

    explicit Pace(std::chrono::milliseconds window);
    void arrived(std::size_t bytes, Clock::time_point now);
    bool tooSlow(Clock::time_point now);
    bool started() const { return !samples_.empty(); }
    // How often a wait looks again whether the floor still holds.
    std::chrono::milliseconds checkEvery() const { return std::max(window_ / 10, std::chrono::milliseconds(1)); }

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t total = 0; // bytes that came before `at`
    };
    std::chrono::milliseconds window_;
    std::deque<Sample> samples_; // about one per tenth of the window
    std::uint64_t total_ = 0;
};

// How long a read may wait for bytes: at most the time limit without
// progress, never past `deadline`, not past the point where `pace` (when
// given) falls below its floor, and not at all once `stopFd` (when given) is
// readable, which ends the wait with operation_aborted (a listener thread's
// quick shutdown). A wait that runs out ends with timed_out.
struct Wait {
    int stopFd = -1;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    Pace* pace = nullptr;
};

std::error_code writeAll(int fd, const void* data, std::size_t size);
std::error_code readExact(int fd, void* data, std::size_t size, const Wait& wait = {}, std::size_t* got = nullptr);
// `started` tells whether any byte of the header came, so a failure can be
// told apart from one that leaves the stream part-way through a frame.
std::error_code readHeader(int fd, FrameHeader& header, const Wait& wait = {}, bool* started = nullptr);
// Reads `length` bytes into `body`, growing it as bytes arrive.
std::error_code readBody(int fd, std::uint32_t length, std::string& body, const Wait& wait = {});
// Consumes `length` bytes in fixed chunks.
std::error_code discard(int fd, std::uint32_t length, const Wait& wait = {});
// Waits until `fd` has bytes (or end of stream) to read.
std::error_code waitReadable(int fd, const Wait& wait = {});
// Whether a read would find something at once.
bool readableNow(int fd);
// Whether the peer has closed or reset the connection, without waiting.
bool peerEnded(int fd);
// Waits for a non-blocking connect to finish; the connect's own result.
std::error_code finishConnect(int fd);
// Asks the kernel to acknowledge at once rather than wait for a reply to piggyback on.
void quickAck(int fd);

} // namespace vehicle_client::detail
