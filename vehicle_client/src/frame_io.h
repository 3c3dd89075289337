#pragma once

#include <vehicle_client/frame_header.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

// Blocking frame I/O on a non-blocking native socket. Each call waits for
// readiness with a deadline, so "10 s without progress" really holds: asio's
// blocking calls would wait again for ever after SO_RCVTIMEO fires.
namespace vehicle_client::detail {

// How long a read may wait for bytes: at most the time limit without
// progress, never past `deadline`, and not at all once `stopFd` (when given)
// is readable, which ends the wait with operation_aborted (a listener
// thread's quick shutdown). A wait that runs out ends with timed_out.
struct Wait {
    int stopFd = -1;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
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
