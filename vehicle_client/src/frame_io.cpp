/*
 * Provides the process-wide I/O time limit and blocking frame I/O on non-blocking native sockets.
 * Every read goes through readSome, which tries recv first and waits in waitReady on poll only
 * when nothing is there. Each such wait starts a fresh full limit, so the limit measures time
 * without progress rather than the whole transfer. When the Wait carries a Pace, readSome feeds it
 * every chunk and consults it before and during each wait, which bounds a reply that keeps
 * trickling. readExact, readHeader, readBody and discard are loops over readSome, and writeAll
 * loops over send, waiting for POLLOUT. The descriptor must be non-blocking, or recv and send
 * would block past every limit.
 */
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
// One value in milliseconds serves every client in the process, 10 s by default. It is atomic
// because tests set it while client threads read it.
std::atomic<long long> g_limitMs{10000};
}

std::chrono::milliseconds ioTimeLimit() { return std::chrono::milliseconds(g_limitMs.load()); }
void setIoTimeLimit(std::chrono::milliseconds limit) { g_limitMs.store(limit.count()); }

} // namespace vehicle_client::testing

namespace vehicle_client::detail {
namespace {

std::error_code lastError() { return {errno, asio::error::get_system_category()}; }

// Waits until `fd` is ready for `events`, within `wait`.
std::error_code waitReady(int fd, short events, const Wait& wait = {})
{
    pollfd p[2] = {{fd, events, 0}, {wait.stopFd, POLLIN, 0}};
    const nfds_t count = wait.stopFd >= 0 ? 2 : 1;
    const auto noProgressBy = std::chrono::steady_clock::now() + testing::ioTimeLimit();
    for (;;) {
        const auto end = std::min(noProgressBy, wait.deadline);
        // The limit is rounded up, so a 0.3 ms remainder polls for 1 ms instead of spinning at 0.
        // A deadline already past clamps to 0, so poll returns at once and the check below gives
        // timed_out.
        auto limit = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()),
                                std::chrono::milliseconds(0), testing::ioTimeLimit());
        // A reply under way is looked at now and then: it may fall below the floor while a byte still comes.
        if (wait.pace && wait.pace->started()) limit = std::min(limit, wait.pace->checkEvery());
        const int n = ::poll(p, count, static_cast<int>(limit.count()));
        // A readable stop descriptor aborts the wait even when the socket is ready as well.
        if (n > 0) return count == 2 && p[1].revents ? asio::error::operation_aborted : std::error_code{};
        if (n < 0 && errno != EINTR) return lastError();
        const auto now = std::chrono::steady_clock::now();
        // When poll ran out early because checkEvery cut it short, the loop goes round again and
        // recomputes the limit.
        if (n == 0 && now >= end) return asio::error::timed_out;
        if (wait.pace && wait.pace->tooSlow(now)) return asio::error::timed_out;
    }
}

// One recv of up to `size` bytes, waiting for readiness when nothing is there.
// Returns the byte count, or 0 with `error` set.
std::size_t readSome(int fd, char* data, std::size_t size, std::error_code& error, const Wait& wait)
{
    for (;;) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n > 0) {
            if (wait.pace) wait.pace->arrived(static_cast<std::size_t>(n), std::chrono::steady_clock::now());
            return static_cast<std::size_t>(n);
        }
        if (n == 0) {
            error = asio::error::eof;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = lastError();
            return 0;
        }
        // This is checked before waiting because a reply that drips a byte now and then keeps
        // resetting the no-progress limit, so only the pace can end it.
        if (wait.pace && wait.pace->tooSlow(std::chrono::steady_clock::now())) {
            error = asio::error::timed_out;
            return 0;
        }
        if ((error = waitReady(fd, POLLIN, wait))) return 0;
    }
}

} // namespace

Pace::Pace(std::chrono::milliseconds window)
    : window_(window)
{}

void Pace::arrived(std::size_t bytes, Clock::time_point now)
{
    // A new sample is taken only once checkEvery has passed since the last one, and it holds the
    // total from before this chunk. With a 10 s window that is about one sample a second.
    if (samples_.empty() || now - samples_.back().at >= checkEvery()) samples_.push_back({now, total_});
    total_ += bytes;
}

bool Pace::tooSlow(Clock::time_point now)
{
    if (samples_.empty() || now - samples_.front().at < window_) return false;
    const auto from = now - window_;
    while (samples_.size() >= 2 && samples_[1].at <= from) samples_.pop_front();
    // Counted from the newest sample before the window: a little lenient, never harsh.
    const std::uint64_t bytes = total_ - samples_.front().total;
    // Example: a 10000 ms window needs 16384 × 10 = 163840 bytes. If only 100000 bytes came,
    // 100000 × 1000 = 100000000 is less than 163840000, so the reply is too slow.
    return bytes * 1000 < kFloorBytesPerSecond * static_cast<std::uint64_t>(window_.count());
}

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

std::error_code readExact(int fd, void* data, std::size_t size, const Wait& wait, std::size_t* got)
{
    char* p = static_cast<char*>(data);
    std::error_code error;
    while (size > 0) {
        const std::size_t n = readSome(fd, p, size, error, wait);
        if (error) break;
        p += n;
        size -= n;
    }
    if (got) *got = static_cast<std::size_t>(p - static_cast<char*>(data));
    return error;
}

std::error_code readHeader(int fd, FrameHeader& header, const Wait& wait, bool* started)
{
    FrameHeader::Bytes bytes;
    std::size_t got = 0;
    const std::error_code error = readExact(fd, bytes.data(), bytes.size(), wait, &got);
    if (started) *started = got > 0;
    if (error) return error;
    header = FrameHeader::decode(bytes);
    // Only the header has been consumed at this point, so this failure leaves the stream part-way
    // through a frame. The check is against the largest bound, kMaxBodyLength.
    if (header.length > SocketClient::kMaxBodyLength) return asio::error::message_size;
    return {};
}

std::error_code readBody(int fd, std::uint32_t length, std::string& body, const Wait& wait)
{
    constexpr std::size_t kFirstChunk = 64 * 1024;
    body.clear();
    // The buffer starts at 64 KiB and doubles as bytes fill it, so a false huge length costs
    // memory only as bytes actually arrive. For example, a 200000-byte body grows it to 65536,
    // then 131072, then 200000.
    body.resize(std::min<std::size_t>(length, kFirstChunk));
    std::size_t got = 0;
    std::error_code error;
    while (got < length) {
        if (got == body.size()) body.resize(std::min<std::size_t>(length, body.size() * 2));
        got += readSome(fd, &body[got], body.size() - got, error, wait);
        if (error) {
            body.resize(got);
            return error;
        }
    }
    return {};
}

std::error_code discard(int fd, std::uint32_t length, const Wait& wait)
{
    char chunk[16 * 1024];
    std::error_code error;
    while (length > 0) {
        const std::size_t want = std::min<std::size_t>(length, sizeof chunk);
        // readSome returns 0 on error, so the subtraction is harmless even though it comes before
        // the error check.
        length -= static_cast<std::uint32_t>(readSome(fd, chunk, want, error, wait));
        if (error) return error;
    }
    return {};
}

std::error_code waitReadable(int fd, const Wait& wait) { return waitReady(fd, POLLIN, wait); }

bool readableNow(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool peerEnded(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    // POLLRDHUP, a Linux flag, reports that the peer has shut its side; POLLHUP and POLLERR are
    // reported without being asked for.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

std::error_code finishConnect(int fd)
{
    if (auto error = waitReady(fd, POLLOUT)) return error;
    int result = 0;
    socklen_t len = sizeof result;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0) return lastError();
    // A SO_ERROR of 0 yields an empty error_code, which means success.
    return {result, asio::error::get_system_category()};
}

void quickAck(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace vehicle_client::detail
