/*
 * A loopback TCP server that stands in for the vehicle controller in tests, listening on a set of
 * ports and parsing the framed messages clients send. Each received frame is recorded and may be
 * answered by one catch-all handler, a per-type handler, or a fixed script of Send steps, in that
 * order of priority. Tests can also push sends to open connections, stream generated frames, close
 * connections, pause reading, or stop and resume accepting. One accept thread runs per listener,
 * one reader thread per accepted connection, and at most one stream thread. mutex_ guards the
 * shared tables and changed_ wakes the waits, while each connection's writeMutex keeps writes from
 * reader, stream and test threads from interleaving.
 */
#include "fake_controller.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>

namespace fake {

// Shared by its reader thread, connections_ and any sender. open is cleared under writeMutex, so a
// writer that checks it after locking never writes to a closed descriptor.
struct FakeController::Connection {
    int fd = -1;
    std::uint16_t port = 0;
    std::atomic<bool> open{true};
    std::mutex writeMutex;
};

namespace {

// The slice for polls, sleeps and the receive time-out: how long a thread may take to notice a
// changed flag.
constexpr int kPollMs = 10;
constexpr int kBacklog = 16;

// Encodes the header only; callers append any body.
std::string headerBytes(std::uint16_t type, std::uint32_t length)
{
    FrameHeader h;
    h.type = type;
    h.length = length;
    const FrameHeader::Bytes b = h.encode();
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// False when the client went away: nothing to report to.
bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a vanished peer return an error instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 or any error other than EINTR ends the send.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// As sendAll, but waits for room in short slices so that `giveUp` is heard.
// False when the connection failed or `giveUp` said so.
bool sendWaiting(int fd, const char* data, std::size_t size, const std::function<bool()>& giveUp)
{
    // Unlike sendAll it never blocks in send, so a full client buffer cannot pin a streaming
    // thread past a stop.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Any error other than a full buffer means the connection failed.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        // giveUp is asked before each wait of up to kPollMs, so a stop is heard within about 10
        // ms.
        if (giveUp()) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, kPollMs);
    }
    return true;
}

// Returns the listening descriptor, or -1 for a bad address or a port that cannot be bound; it
// throws only when no socket can be made.
int listenOn(const std::string& address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // A text that is no address must not end up as the wildcard address.
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return -1;
    // Non-blocking: an accept loop and stopAccepting() may both be woken for
    // one queued connection, and the one that finds none must not block in
    // accept: with the listener filtered, or no client left, nothing wakes it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("fake controller: socket failed");
    // SO_REUSEADDR lets a port still in TIME_WAIT from an earlier run be bound again.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// The header's length is the body's size, so this frame is well formed.
Send frame(std::uint16_t type, const std::string& body)
{
    return raw(headerBytes(type, static_cast<std::uint32_t>(body.size())) + body);
}

// The length is taken as given, with no body, so a test can send a header alone or one whose
// length matches no body that follows.
Send header(std::uint16_t type, std::uint32_t length) { return raw(headerBytes(type, length)); }

Send raw(std::string bytes)
{
    Send s;
    s.bytes = std::move(bytes);
    return s;
}

Send closeConnection()
{
    Send s;
    s.kind = Send::Kind::Close;
    return s;
}

// Holds the connection's writeMutex while it sleeps, so other writes to that connection wait too.
Send pause(std::chrono::milliseconds duration)
{
    Send s;
    s.kind = Send::Kind::Pause;
    s.pause = duration;
    return s;
}

// Marks a byte send to go out one byte at a time, about 300 µs apart.
Send split(Send send)
{
    send.split = true;
    return send;
}

FakeController::FakeController(std::vector<std::uint16_t> ports, Handler handler)
{
    // Every test binds its own 127.x.y.z, so the fixed ports never collide
    // between tests running in parallel, in this process or another.
    std::mt19937 random(std::random_device{}());
    // The first octet is octet % 240 + 10, from 10 to 249: for example 254 gives 14 + 10 = 24.
    std::uniform_int_distribution<int> octet(1, 254);
    // A candidate counts only if every port binds on it; otherwise its partial binds are closed
    // and up to 200 addresses are tried.
    for (int attempt = 0; attempt < 200 && listeners_.empty(); ++attempt) {
        const std::string candidate = "127." + std::to_string(octet(random) % 240 + 10) + "." +
                                      std::to_string(octet(random)) + "." + std::to_string(octet(random));
        std::vector<std::pair<int, std::uint16_t>> bound;
        for (std::uint16_t port : ports) {
            const int fd = listenOn(candidate, port);
            if (fd < 0) break;
            bound.emplace_back(fd, port);
        }
        if (bound.size() == ports.size()) {
            address_ = candidate;
            listeners_ = std::move(bound);
        } else {
            for (auto& [fd, port] : bound) ::close(fd);
        }
    }
    if (listeners_.empty()) throw std::runtime_error("fake controller: no free loopback address");
    startAccepting(std::move(handler));
}

// Any port that fails closes the ports bound so far before throwing, so no listener is leaked.
FakeController::FakeController(const std::string& address, std::vector<std::uint16_t> ports, Handler handler)
    : address_(address)
{
    for (std::uint16_t port : ports) {
        const int fd = listenOn(address, port);
        if (fd < 0) {
            for (auto& [open, p] : listeners_) ::close(open);
            throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
        }
        listeners_.emplace_back(fd, port);
    }
    startAccepting(std::move(handler));
}

void FakeController::startAccepting(Handler handler)
{
    // The first accept loop may take a connection, and add its reader to
    // threads_, before the last one is started.
    std::lock_guard<std::mutex> lock(mutex_);
    // The handler is in place before any loop can read a frame.
    handler_ = std::move(handler);
    for (auto& [fd, port] : listeners_) threads_.emplace_back(&FakeController::acceptLoop, this, fd, port);
}

FakeController::~FakeController()
{
    // The stream thread is joined first so that it stops sending before the readers go.
    stopStreaming();
    stopping_ = true;
    // Accept loops may still add readers while earlier threads are joined, so threads_ is swapped
    // out and joined until it stays empty.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads.swap(threads_);
        }
        if (threads.empty()) break;
        for (auto& t : threads) t.join();
    }
    // Listeners close only after their accept loops have exited, so no loop polls a closed
    // descriptor.
    for (auto& [fd, port] : listeners_) ::close(fd);
}

void FakeController::on(std::uint16_t type, std::vector<Send> sends)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Dropping any per-type handler lets this script answer the type, but a catch-all handler_
    // still wins over both.
    typeHandlers_.erase(type);
    scripts_[type] = std::move(sends);
}

void FakeController::answerWith(std::uint16_t type, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    typeHandlers_[type] = std::move(handler);
}

// Answers each frame of `type` with one frame of its reply type carrying `body`.
void FakeController::reply(std::uint16_t type, const std::string& body)
{
    on(type, {frame(vehicle_api::replyType(type), body)});
}

void FakeController::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

// While false, readers stop calling recv, so the client's data stays in the socket buffers.
void FakeController::setReading(bool reading) { reading_ = reading; }

std::vector<Received> FakeController::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool FakeController::waitReceived(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts recorded frames, and returns false if `limit` passes first.
    return changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

void FakeController::clearReceived()
{
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

// Copies the shared pointers under the lock so that callers can write to each connection after
// releasing it.
std::vector<std::shared_ptr<FakeController::Connection>> FakeController::openOn(std::uint16_t port) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<Connection>> open;
    for (const auto& c : connections_)
        if (c->port == port && c->open) open.push_back(c);
    return open;
}

std::size_t FakeController::openConnections(std::uint16_t port) const { return openOn(port).size(); }

// Waits until the count is exactly `count`, so it also serves to wait for connections to close; it
// polls every kPollMs.
bool FakeController::waitOpenConnections(std::uint16_t port, std::size_t count, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (openConnections(port) != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return true;
}

// Callers hold mutex_. Entries are never removed here, so closed connections are counted too.
std::size_t FakeController::countAccepted(std::uint16_t port) const
{
    std::size_t n = 0;
    for (const auto& c : connections_) n += c->port == port;
    return n;
}

std::size_t FakeController::accepted(std::uint16_t port) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return countAccepted(port);
}

bool FakeController::waitAccepted(std::uint16_t port, std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return countAccepted(port) >= count; });
}

void FakeController::send(std::uint16_t port, const std::vector<Send>& sends)
{
    for (const auto& c : openOn(port)) perform(*c, sends);
}

// Each open connection on the port gets the Close step, which shuts it down at once.
void FakeController::closeConnections(std::uint16_t port) { send(port, {closeConnection()}); }

void FakeController::stopAccepting(Away how)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An accept loop that took a connection just before this sees the flag under the same lock
        // and closes it.
        accepting_ = false; // from here on, what the accept loops take is closed
    }
    for (const auto& [fd, port] : listeners_) {
        if (how == Away::Refuse) {
            // Ends listening and drops the accept queue; the descriptor stays
            // bound, so acceptAgain() listens on it again.
            ::shutdown(fd, SHUT_RDWR);
            continue;
        }
        // A filter that takes nothing drops every SYN unanswered.
        sock_filter dropAll{BPF_RET | BPF_K, 0, 0, 0};
        // The filter's single instruction returns 0, so it keeps no packet; clients' connects then
        // hang instead of being refused.
        const sock_fprog program{1, &dropAll};
        ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
        // Connections that completed before the filter are refused too.
        for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
            // The listener is non-blocking, so an empty queue ends the drain with an error instead
            // of blocking.
            const int queued = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (queued < 0) break;
            ::close(queued);
        }
    }
    // Connections already accepted are closed too, on every port.
    for (const auto& [fd, port] : listeners_) closeConnections(port);
}

void FakeController::acceptAgain()
{
    // Removing the filter and calling listen again undoes either way of stopping.
    for (const auto& [fd, port] : listeners_) {
        int unused = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused);
        ::listen(fd, kBacklog);
    }
    // Accepting is turned on last, once every listener takes connections again.
    std::lock_guard<std::mutex> lock(mutex_);
    accepting_ = true;
}

void FakeController::startStreaming(std::uint16_t port, std::function<Send(std::uint64_t)> make,
                                    std::chrono::microseconds interval, std::uint64_t count)
{
    stopStreaming();
    // The counter restarts for each stream, and a count of 0 means no limit.
    streamed_ = 0;
    streaming_ = true;
    streamThread_ = std::thread(&FakeController::streamLoop, this, port, std::move(make), interval, count);
}

void FakeController::stopStreaming()
{
    streaming_ = false;
    if (streamThread_.joinable()) streamThread_.join();
}

void FakeController::streamLoop(std::uint16_t port, std::function<Send(std::uint64_t)> make,
                                std::chrono::microseconds interval, std::uint64_t count)
{
    // Stops at `count` frames, or on stopStreaming or destruction.
    for (std::uint64_t n = 0; streaming_ && !stopping_ && (count == 0 || n < count); ++n) {
        const Send s = make(n);
        // Only the bytes of each Send are written here; its kind, split and pause play no part.
        for (const auto& c : openOn(port)) {
            std::lock_guard<std::mutex> lock(c->writeMutex);
            if (c->open) sendWaiting(c->fd, s.bytes.data(), s.bytes.size(), [&] { return !streaming_ || stopping_; });
        }
        // Counted whether or not any connection was open to receive the frame.
        ++streamed_;
        // An interval of 0 streams back to back.
        if (interval.count() > 0) std::this_thread::sleep_for(interval);
    }
}

void FakeController::acceptLoop(int listener, std::uint16_t port)
{
    while (!stopping_) {
        // With accepting off, the loop idles instead of polling the listener.
        if (!accepting_) {
            // A listener that was shut down polls as ready at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        // Another thread may have drained the queue; the non-blocking accept then just fails and
        // the loop goes on.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // TCP_NODELAY sends each small frame at once, so split bytes and replies are not held back
        // and merged.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const timeval wake{0, kPollMs * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
        std::lock_guard<std::mutex> lock(mutex_);
        // stopAccepting may have run between accept and this lock.
        if (!accepting_) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->port = port;
        connections_.push_back(connection);
        threads_.emplace_back(&FakeController::readLoop, this, connection);
        // Wakes waitAccepted.
        changed_.notify_all();
    }
}

void FakeController::readLoop(std::shared_ptr<Connection> connection)
{
    // Holds bytes that do not yet make a whole frame; one recv may also bring several frames.
    std::string pending;
    char buffer[64 * 1024];
    while (!stopping_ && connection->open) {
        if (!reading_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        // The receive time-out set at accept lets the loop look at its flags.
        const ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        // A return of 0 or any other error ends the reader and its connection.
        if (n <= 0) break; // the client closed
        pending.append(buffer, static_cast<std::size_t>(n));

        while (pending.size() >= FrameHeader::kSize) {
            FrameHeader::Bytes bytes;
            std::copy_n(pending.begin(), bytes.size(), bytes.begin());
            const FrameHeader h = FrameHeader::decode(bytes);
            // A frame is kSize header bytes plus the length the header gives: with length 5, kSize
            // + 5 bytes must be pending before it is taken.
            const std::size_t total = FrameHeader::kSize + h.length;
            if (pending.size() < total) break;
            Received r;
            r.port = connection->port;
            r.header = h;
            r.wire = pending.substr(0, total);
            r.body = pending.substr(FrameHeader::kSize, h.length);
            pending.erase(0, total);

            std::vector<Send> sends;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (recording_) received_.push_back(r);
                // Handlers run under mutex_, so a handler must not call a member that locks it.
                if (handler_) {
                    sends = handler_(r);
                } else if (auto answer = typeHandlers_.find(h.type); answer != typeHandlers_.end()) {
                    sends = answer->second(r);
                } else if (auto it = scripts_.find(h.type); it != scripts_.end()) {
                    sends = it->second;
                }
                // Wakes waitReceived even when recording is off.
                changed_.notify_all();
            }
            // Sent outside mutex_ so that tests can use the controller while a slow reply drips
            // out.
            perform(*connection, sends);
        }
    }
    {
        // Cleared under writeMutex so that no sender uses the descriptor once it is closed below.
        std::lock_guard<std::mutex> lock(connection->writeMutex);
        connection->open = false;
        ::shutdown(connection->fd, SHUT_RDWR);
    }
    ::close(connection->fd);
}

// Runs the steps in order on one connection; the first failed write, a closed connection or
// destruction stops the rest.
void FakeController::perform(Connection& connection, const std::vector<Send>& sends)
{
    std::lock_guard<std::mutex> lock(connection.writeMutex);
    // A client that gave up on a dripped reply ends the rest of it, or the
    // pauses would hold this connection's thread, and the controller's end.
    bool sent = true;
    for (const Send& s : sends) {
        if (!connection.open || !sent || stopping_) return;
        switch (s.kind) {
        case Send::Kind::Bytes:
            if (!s.split) {
                sent = sendAll(connection.fd, s.bytes.data(), s.bytes.size());
                break;
            }
            // A dripped send takes about 300 µs per byte: a 20-byte frame takes about 6 ms.
            for (char c : s.bytes) {
                if (!(sent = sendAll(connection.fd, &c, 1))) break;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            break;
        // open is cleared first, so later steps and the reader loop stop; the reader then closes
        // the descriptor within a kPollMs time-out.
        case Send::Kind::Close:
            // The reader thread closes the descriptor; shutting down here
            // tells the client at once.
            connection.open = false;
            ::shutdown(connection.fd, SHUT_RDWR);
            return;
        case Send::Kind::Pause: std::this_thread::sleep_for(s.pause); break;
        }
    }
}

} // namespace fake
