#pragma once

#include <vehicle_client/frame_header.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

// Blocking frame I/O on a non-blocking native socket. Each call waits for
// readiness with a deadline, so "10 s without progress" really holds: asio's
// blocking calls would wait again for ever after SO_RCVTIMEO fires.
namespace vehicle_client::detail {

std::error_code writeAll(int fd, const void* data, std::size_t size);
std::error_code readExact(int fd, void* data, std::size_t size);
std::error_code readHeader(int fd, FrameHeader& header);
// Reads `length` bytes into `body`, growing it as bytes arrive.
std::error_code readBody(int fd, std::uint32_t length, std::string& body);
// Consumes `length` bytes in fixed chunks.
std::error_code discard(int fd, std::uint32_t length);
// Waits for a non-blocking connect to finish; the connect's own result.
std::error_code finishConnect(int fd);
// Asks the kernel to acknowledge at once rather than wait for a reply to piggyback on.
void quickAck(int fd);

} // namespace vehicle_client::detail
