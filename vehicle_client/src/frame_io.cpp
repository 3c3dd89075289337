#include "frame_io.h"

#include <vehicle_client/socket_client.h>
#include <vehicle_client/testing/io_time_limit.h>

#include <asio/error.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace vehicle_client::testing {
namespace {
std::atomic<long long> g_limitMs{10000};
}

std::chrono::milliseconds ioTimeLimit() { return std::chrono::milliseconds(g_limitMs.load()); }
void setIoTimeLimit(std::chrono::milliseconds limit) { g_limitMs.store(limit.count()); }

} // namespace vehicle_client::testing

namespace vehicle_client::detail {
namespace {

std::error_code lastError() { return {errno, asio::error::get_system_category()}; }

// Waits until `fd` is ready for `events`, at most the time limit.
std::error_code waitReady(int fd, short events)
{
    pollfd p{fd, events, 0};
    const int limit = static_cast<int>(testing::ioTimeLimit().count());
    for (;;) {
        const int n = ::poll(&p, 1, limit);
        if (n > 0) return {};
        if (n == 0) return asio::error::timed_out;
        if (errno != EINTR) return lastError();
    }
}

// One recv of up to `size` bytes, waiting for readiness when nothing is there.
// Returns the byte count, or 0 with `error` set.
std::size_t readSome(int fd, char* data, std::size_t size, std::error_code& error)
{
    for (;;) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) {
            error = asio::error::eof;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = lastError();
            return 0;
        }
        if ((error = waitReady(fd, POLLIN))) return 0;
    }
}

} // namespace

std::error_code writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL: a peer that went away must not raise SIGPIPE in the host.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return lastError();
        if (auto error = waitReady(fd, POLLOUT)) return error;
    }
    return {};
}

std::error_code readExact(int fd, void* data, std::size_t size)
{
    char* p = static_cast<char*>(data);
    std::error_code error;
    while (size > 0) {
        const std::size_t n = readSome(fd, p, size, error);
        if (error) return error;
        p += n;
        size -= n;
    }
    return {};
}

std::error_code readHeader(int fd, FrameHeader& header)
{
    FrameHeader::Bytes bytes;
    if (auto error = readExact(fd, bytes.data(), bytes.size())) return error;
    header = FrameHeader::decode(bytes);
    if (header.length > SocketClient::kMaxBodyLength) return asio::error::message_size;
    return {};
}

std::error_code readBody(int fd, std::uint32_t length, std::string& body)
{
    constexpr std::size_t kFirstChunk = 64 * 1024;
    body.clear();
    body.resize(std::min<std::size_t>(length, kFirstChunk));
    std::size_t got = 0;
    std::error_code error;
    while (got < length) {
        if (got == body.size()) body.resize(std::min<std::size_t>(length, body.size() * 2));
        got += readSome(fd, &body[got], body.size() - got, error);
        if (error) {
            body.resize(got);
            return error;
        }
    }
    return {};
}

std::error_code discard(int fd, std::uint32_t length)
{
    char chunk[16 * 1024];
    std::error_code error;
    while (length > 0) {
        length -= static_cast<std::uint32_t>(readSome(fd, chunk, std::min<std::size_t>(length, sizeof chunk), error));
        if (error) return error;
    }
    return {};
}

std::error_code finishConnect(int fd)
{
    if (auto error = waitReady(fd, POLLOUT)) return error;
    int result = 0;
    socklen_t len = sizeof result;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0) return lastError();
    return {result, asio::error::get_system_category()};
}

void quickAck(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace vehicle_client::detail
