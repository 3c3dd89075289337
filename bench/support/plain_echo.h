/*
 * Measures the cheapest request and answer round trip over loopback TCP, with no framing or
 * parsing in the way. The constructor binds a listener to a free port, starts a server thread that
 * accepts one connection, and then connects the client socket that `fd()` returns. The server
 * reads requests of a fixed size and sends `answer` after each one, until a read or send fails.
 * The destructor closes the client first, which ends the server loop, and only then joins.
 */
#pragma once

// The floor of the network benchmarks: plain blocking sockets on loopback,
// no framing logic, no JSON.

#include <vehicle_client/frame_header.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

namespace bench_support {

// `recv` may return fewer bytes than asked, so this loops until all `n` arrive. It returns false
// on peer close (0) or error, and what was read so far stays in `p`.
inline bool readExact(int fd, char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

inline bool sendAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL makes sending to a closed peer fail with an error instead of raising
        // SIGPIPE, which would end the process.
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

inline std::string frameBytes(std::uint16_t type, const std::string& body)
{
    FrameHeader header;
    header.type = type;
    // The body size is narrowed to 32 bits.
    header.length = static_cast<std::uint32_t>(body.size());
    const FrameHeader::Bytes bytes = header.encode();
    return std::string(bytes.begin(), bytes.end()) + body;
}

// A server on 127.0.0.1 that answers every request of `requestSize` bytes
// with `answer`, and one connected client socket (`fd()`).
class PlainEcho {
public:
    PlainEcho(std::size_t requestSize, std::string answer)
        : answer_(std::move(answer))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing `sa` leaves the port 0, so bind picks a free one; getsockname writes it back
        // into `sa`, and connect reuses `sa`.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
        ::listen(listener_, 1);

        // listen has already run, so connect can complete before this thread reaches accept.
        server_ = std::thread([this, requestSize] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            // TCP_NODELAY is set on both ends, so Nagle's algorithm does not hold back small
            // requests and answers.
            noDelay(fd);
            std::string request(requestSize, '\0');
            while (readExact(fd, request.data(), request.size()) && sendAll(fd, answer_.data(), answer_.size())) {}
            ::close(fd);
        });

        client_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(client_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        noDelay(client_);
    }

    ~PlainEcho()
    {
        ::close(client_);
        server_.join();
        ::close(listener_);
    }

    PlainEcho(const PlainEcho&) = delete;
    PlainEcho& operator=(const PlainEcho&) = delete;

    int fd() const { return client_; }

private:
    static void noDelay(int fd)
    {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    std::string answer_;
    int listener_ = -1;
    int client_ = -1;
    std::thread server_;
};

} // namespace bench_support
