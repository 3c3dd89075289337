#include "jsonrpc_endpoint.h"
#include "request_guard.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <vector>

namespace {

const char* const kHost = "127.0.0.1";
// Connections served at once. Each has a thread of its own, so a slow or
// silent client holds up nobody else; past this many they queue.
constexpr std::size_t kMaxWorkers = 64;
constexpr time_t kReadTimeoutSeconds = 2;
// Also how long stopping may wait for an idle kept-alive connection.
constexpr time_t kKeepAliveSeconds = 1;
constexpr std::size_t kKeepAliveRequests = 10000;

// Starts a worker for each connection that finds none idle, up to a bound;
// workers stay for the next connections until shutdown.
class ConnectionWorkers : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> job) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_ && threads_.size() < kMaxWorkers)
            threads_.emplace_back(&ConnectionWorkers::work, this);
        else
            wake_.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            --idle_;
            if (jobs_.empty()) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_; // grows under the mutex; shutdown comes after the last enqueue
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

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

// A connection as the HTTP library's request parser reads it, with the waits
// of the library's own stream (each read and write gives up after its limit)
// and a HeadWatch over the bytes of each request head.
class WatchedStream final : public httplib::Stream {
public:
    WatchedStream(socket_t sock, int readLimit, int writeLimit)
        : sock_(sock)
        , readLimit_(readLimit)
        , writeLimit_(writeLimit)
    {}

    bool is_readable() const override { return waitFor(sock_, POLLIN, readLimit_); }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeLimit_) && peerStillThere(); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (begin_ == end_) {
            if (!is_readable()) return -1;
            // Large reads (a body) go straight to the caller.
            if (size >= sizeof buffer_) return watched(ptr, receive(ptr, size));
            const ssize_t got = receive(buffer_, sizeof buffer_);
            if (got <= 0) return got;
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        const std::size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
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

    // Bytes of the next request that came with the previous one.
    bool buffered() const { return begin_ != end_; }
    request_guard::HeadWatch& head() { return head_; }

private:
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
    char buffer_[4096];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    request_guard::HeadWatch head_;
};

// The library's server with its connection loop replaced by one that reads
// through a WatchedStream, so that the refusal sees an Origin line the
// library's header parser drops for its empty value.
class WatchedServer final : public httplib::Server {
private:
    bool process_and_close_socket(socket_t sock) override
    {
        WatchedStream stream(sock, toMilliseconds(read_timeout_sec_, read_timeout_usec_),
                             toMilliseconds(write_timeout_sec_, write_timeout_usec_));
        bool served = false;
        for (std::size_t left = keep_alive_max_count_; left > 0 && nextRequestComes(stream); --left) {
            bool closed = false;
            stream.head().reset();
            served = process_request(stream, left == 1, closed, [&stream](httplib::Request& request) {
                // What the refusal looks for, back in the header map.
                if (stream.head().originLine() && !request.has_header("Origin")) request.set_header("Origin", "");
            });
            if (!served || closed) break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }

    // A kept-alive connection waits for its next request at most the
    // keep-alive limit, and not once the server stops.
    bool nextRequestComes(const WatchedStream& stream) const
    {
        if (stream.buffered()) return true;
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET) {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left < 0) return false;
            if (waitFor(stream.socket(), POLLIN, static_cast<int>(std::min<long long>(left, 50)))) return true;
        }
        return false;
    }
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
    server.new_task_queue = [] { return new ConnectionWorkers; };
    // Answers leave in two writes (head, body): without this the second
    // waits for the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(kMaxBody);
    server.set_read_timeout(kReadTimeoutSeconds, 0);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    // The library's default closes a kept-alive connection after 5 requests.
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.Post("/jsonrpc", [this](const httplib::Request& request, httplib::Response& response) {
        if (const int status = request_guard::refusal(request.headers)) {
            response.status = status;
            return;
        }
        const auto body = jsonrpc::answer(request.body, methods_);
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
