#include "jsonrpc_endpoint.h"
#include "request_guard.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char* const kHost = "127.0.0.1";
// Requests served at once. A worker takes a connection only once a request's
// head has come whole, and lets it go after that request: connections that
// trickle their head, or wait between requests, hold none.
constexpr std::size_t kMaxWorkers = 64;
constexpr time_t kReadTimeoutSeconds = 2;
// How long a kept-alive connection may wait for its next request.
constexpr time_t kKeepAliveSeconds = 1;
constexpr std::size_t kKeepAliveRequests = 10000;
// A request's head must have come whole within this of the connection's
// turn starting (its accept, or the end of its previous request), its body
// within kBodySeconds of the head: a client that sends a byte now and then
// is dropped.
constexpr auto kHeadTime = std::chrono::seconds(3);
constexpr auto kBodyTime = std::chrono::seconds(10);
// Longer heads than this are none a script sends.
constexpr std::size_t kMaxHead = 16 * 1024;

using Clock = std::chrono::steady_clock;

// Whether the request that the worker serves must be the connection's last:
// its body was refused unread or cut, so the stream stands at no request.
thread_local bool tCloseAfter = false;

int toMilliseconds(time_t seconds, time_t microseconds)
{
    return static_cast<int>(seconds * 1000 + microseconds / 1000);
}

// Waits up to `limit` ms for `events` on `fd`; EINTR waits again.
bool waitFor(int fd, short events, int limit)
{
    pollfd p{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, limit);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// A connection between requests, with the bytes of its next request read so far.
struct Waiting {
    socket_t sock;
    std::string bytes;
    Clock::time_point deadline;
    std::size_t requestsLeft;
};

bool headComplete(const std::string& bytes) { return bytes.find("\r\n\r\n") != std::string::npos; }

// A connection as the HTTP library's request parser reads it, starting with
// the bytes a HeadGate read, with the waits of the library's own stream
// (each read and write gives up after its limit, and no read waits past the
// request's deadline) and a HeadWatch over the bytes of each request head.
class WatchedStream final : public httplib::Stream {
public:
    WatchedStream(socket_t sock, std::string bytes, int readLimit, int writeLimit, Clock::time_point deadline)
        : sock_(sock)
        , readLimit_(readLimit)
        , writeLimit_(writeLimit)
        , deadline_(deadline)
        , buffer_(std::move(bytes))
    {}

    bool is_readable() const override
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) return false;
        return waitFor(sock_, POLLIN, static_cast<int>(std::min<long long>(left, readLimit_)));
    }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeLimit_) && peerStillThere(); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (begin_ == buffer_.size()) {
            if (!is_readable()) return -1;
            buffer_.resize(kChunk);
            const ssize_t got = receive(&buffer_[0], buffer_.size());
            begin_ = 0;
            buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            if (got <= 0) return got;
        }
        const std::size_t n = std::min(size, buffer_.size() - begin_);
        std::memcpy(ptr, buffer_.data() + begin_, n);
        begin_ += n;
        return watched(ptr, static_cast<ssize_t>(n));
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable()) return -1;
        ssize_t sent;
        do {
            sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return sock_; }

    // Bytes of the next request that came with this one.
    std::string leftOver() const { return buffer_.substr(begin_); }
    // The head has been read: the body has its own time.
    void headRead() { deadline_ = Clock::now() + kBodyTime; }
    request_guard::HeadWatch& head() { return head_; }

private:
    static constexpr std::size_t kChunk = 4096;

    ssize_t receive(char* into, std::size_t size) const
    {
        ssize_t got;
        do {
            got = ::recv(sock_, into, size, 0);
        } while (got < 0 && errno == EINTR);
        return got;
    }

    ssize_t watched(const char* data, ssize_t size)
    {
        if (size > 0) head_.feed(data, static_cast<std::size_t>(size));
        return size;
    }

    // As the library's stream: readable but with nothing to peek means the peer closed.
    bool peerStillThere() const
    {
        if (!waitFor(sock_, POLLIN, 0)) return true;
        char byte;
        return ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    template <class Query>
    void address(Query query, std::string& ip, int& port) const
    {
        sockaddr_in sa{};
        socklen_t length = sizeof sa;
        char text[INET_ADDRSTRLEN] = "";
        if (query(sock_, reinterpret_cast<sockaddr*>(&sa), &length) == 0 && sa.sin_family == AF_INET) {
            ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
            port = ntohs(sa.sin_port);
        }
        ip = text;
    }

    socket_t sock_;
    int readLimit_;
    int writeLimit_;
    Clock::time_point deadline_;
    std::string buffer_;
    std::size_t begin_ = 0;
    request_guard::HeadWatch head_;
};

// Holds the connections whose next request's head has not come whole, on
// one thread of its own that waits on all of them at once, and hands each
// whose head has come to a worker. A worker serves one request and gives
// the connection back, so kept-alive clients take turns.
class HeadGate {
public:
    using Serve = std::function<void(Waiting&)>; // serves one request; closes or hands back

    explicit HeadGate(Serve serve)
        : serve_(std::move(serve))
    {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread(&HeadGate::run, this);
    }
    ~HeadGate() { stop(); }

    // From the accept loop, and from a worker after a request.
    void wait(Waiting waiting)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                ::close(waiting.sock);
                return;
            }
            if (headComplete(waiting.bytes)) {
                ready_.push_back(std::move(waiting));
                startWorkerIfNeeded();
                ready_cv_.notify_one();
                return;
            }
            incoming_.push_back(std::move(waiting));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    // Closes every connection not being served, and returns once the
    // requests under way are answered.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopped_) return;
            stopping_ = stopped_ = true;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        ready_cv_.notify_all();
        thread_.join();
        for (std::thread& worker : workers_) worker.join();
        for (Waiting& w : ready_) ::close(w.sock);
        for (Waiting& w : incoming_) ::close(w.sock);
        ::close(wake_);
    }

private:
    void run()
    {
        std::vector<Waiting> waiting;
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) break;
                for (Waiting& w : incoming_) waiting.push_back(std::move(w));
                incoming_.clear();
            }
            fds.assign(1, pollfd{wake_, POLLIN, 0});
            Clock::time_point next = Clock::now() + std::chrono::seconds(1);
            for (const Waiting& w : waiting) {
                fds.push_back(pollfd{w.sock, POLLIN, 0});
                next = std::min(next, w.deadline);
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left, 0))) < 0 && errno != EINTR)
                break;
            if (fds[0].revents) {
                std::uint64_t count;
                [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
            }
            const auto now = Clock::now();
            std::vector<Waiting> still;
            for (std::size_t i = 0; i < waiting.size(); ++i) {
                Waiting& w = waiting[i];
                if (fds[i + 1].revents && !readMore(w)) {
                    ::close(w.sock);
                } else if (headComplete(w.bytes)) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ready_.push_back(std::move(w));
                    startWorkerIfNeeded();
                    ready_cv_.notify_one();
                } else if (now >= w.deadline) {
                    ::close(w.sock); // the head did not come in time
                } else {
                    still.push_back(std::move(w));
                }
            }
            waiting.swap(still);
        }
        for (Waiting& w : waiting) ::close(w.sock);
    }

    // False when the connection ended or sent more head than any request has.
    static bool readMore(Waiting& w)
    {
        char chunk[4096];
        const ssize_t got = ::recv(w.sock, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (got == 0) return false;
        w.bytes.append(chunk, static_cast<std::size_t>(got));
        return headComplete(w.bytes) || w.bytes.size() <= kMaxHead;
    }

    // mutex_ held.
    void startWorkerIfNeeded()
    {
        if (ready_.size() > idle_ && workers_.size() < kMaxWorkers) workers_.emplace_back(&HeadGate::work, this);
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            ready_cv_.wait(lock, [this] { return !ready_.empty() || stopping_; });
            --idle_;
            if (stopping_) return;
            Waiting next = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            serve_(next);
            lock.lock();
        }
    }

    Serve serve_;
    int wake_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_cv_;
    std::vector<Waiting> incoming_;
    std::deque<Waiting> ready_;
    std::vector<std::thread> workers_; // grows under the mutex; joined by stop()
    std::size_t idle_ = 0;
    bool stopping_ = false;
    bool stopped_ = false;
};

// The accept loop hands each connection to the gate at once, on its own thread.
class ToTheGate : public httplib::TaskQueue {
public:
    explicit ToTheGate(HeadGate& gate)
        : gate_(gate)
    {}
    void enqueue(std::function<void()> job) override { job(); }
    void shutdown() override { gate_.stop(); }

private:
    HeadGate& gate_;
};

// After an answer to a request whose body was not read whole: closed with
// that body unread, the connection would be reset, and a reset can take the
// answer with it before the client reads it. Ends the answer, then reads
// what comes for a moment.
void drainBriefly(socket_t sock)
{
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    char chunk[16 * 1024];
    for (std::size_t drained = 0; drained < 4 * 1024 * 1024;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 || !waitFor(sock, POLLIN, static_cast<int>(left))) return;
        const ssize_t got = ::recv(sock, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        drained += static_cast<std::size_t>(got);
    }
}

// Whether a request announces its body both ways: which one a proxy in
// front took can differ from what the library takes, so neither is.
bool conflictingLength(const httplib::Request& request)
{
    return request.has_header("Content-Length") && request.has_header("Transfer-Encoding");
}

// The library's server with its connection loop replaced: connections wait
// for their heads in a HeadGate, and each request is read through a
// WatchedStream, so that the refusal sees an Origin line the library's
// header parser drops for its empty value.
class WatchedServer final : public httplib::Server {
public:
    WatchedServer()
        : gate_([this](Waiting& waiting) { serveOne(waiting); })
    {
        new_task_queue = [this] { return new ToTheGate(gate_); };
    }
    ~WatchedServer() override { gate_.stop(); }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        gate_.wait(Waiting{sock, {}, Clock::now() + kHeadTime, keep_alive_max_count_});
        return true;
    }

    void serveOne(Waiting& waiting)
    {
        WatchedStream stream(waiting.sock, std::move(waiting.bytes),
                             toMilliseconds(read_timeout_sec_, read_timeout_usec_),
                             toMilliseconds(write_timeout_sec_, write_timeout_usec_), waiting.deadline);
        bool closed = false;
        tCloseAfter = false;
        const bool served = process_request(stream, waiting.requestsLeft == 1, closed,
                                            [&stream](httplib::Request& request) {
                                                stream.headRead();
                                                // What the refusal looks for, back in the header map.
                                                if (stream.head().originLine() && !request.has_header("Origin"))
                                                    request.set_header("Origin", "");
                                                if (conflictingLength(request)) tCloseAfter = true;
                                            });
        if (!served || closed || tCloseAfter || --waiting.requestsLeft == 0) {
            if (tCloseAfter) drainBriefly(waiting.sock);
            ::shutdown(waiting.sock, SHUT_RDWR);
            ::close(waiting.sock);
            return;
        }
        gate_.wait(Waiting{waiting.sock, stream.leftOver(),
                           Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_) + kHeadTime,
                           waiting.requestsLeft});
    }

    HeadGate gate_;
};

} // namespace

JsonrpcEndpoint::JsonrpcEndpoint(int port, jsonrpc::Methods methods)
    : methods_(std::move(methods))
    , server_(std::make_unique<WatchedServer>())
{
    httplib::Server& server = *server_;
    // The library's default sets SO_REUSEPORT, which lets a second server
    // share a port in use. SO_REUSEADDR alone still refuses that on Linux
    // and lets a restarted host bind again while old connections linger.
    server.set_socket_options([](socket_t sock) {
        const int on = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    // Answers leave in two writes (head, body): without this the second
    // waits for the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(kMaxBody);
    server.set_read_timeout(kReadTimeoutSeconds, 0);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    // The library's default closes a kept-alive connection after 5 requests.
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        if (!conflictingLength(request)) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 400;
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Post("/jsonrpc", [this](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& content) {
        // Read here rather than by the library, which bounds only a body of
        // announced length: a chunked one would grow without end.
        std::string text;
        bool tooLarge = false;
        const bool read = content([&](const char* data, std::size_t size) {
            tooLarge = size > kMaxBody - text.size();
            if (!tooLarge) text.append(data, size);
            return !tooLarge;
        });
        if (!read) {
            tCloseAfter = true;
            if (tooLarge) response.status = 413; // otherwise as the library set it
            return;
        }
        if (const int status = request_guard::refusal(request.headers)) {
            response.status = status;
            return;
        }
        const auto body = jsonrpc::answer(text, methods_);
        if (!body) {
            response.status = 204;
            return;
        }
        response.set_content(*body, "application/json");
    });

    if (port == 0) {
        const int bound = server.bind_to_any_port(kHost);
        port_ = bound > 0 ? bound : 0;
    } else if (server.bind_to_port(kHost, port)) {
        port_ = port;
    }
    if (port_ == 0) {
        std::cerr << "JsonrpcServer: cannot serve JSON-RPC on " << kHost << ":" << port << " (" << std::strerror(errno)
                  << "); robot scripts cannot reach this bridge" << std::endl;
        return;
    }
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenEnded_ = true;
    });
    // stop() before the accept loop runs would be lost.
    while (!server.is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

JsonrpcEndpoint::~JsonrpcEndpoint()
{
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}
