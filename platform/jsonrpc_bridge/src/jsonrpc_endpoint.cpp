#include "jsonrpc_endpoint.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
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

// What the JSON-RPC answer is served with, by the request's HTTP form.
int refusal(const httplib::Request& request)
{
    // A browser page may post to loopback: its requests carry an Origin, and
    // a JSON content type cannot be sent cross-origin without a preflight.
    if (request.has_header("Origin")) return 403;
    const std::string type = request.get_header_value("Content-Type");
    const std::string json = "application/json";
    if (type.compare(0, json.size(), json) != 0 || (type.size() > json.size() && type[json.size()] != ';')) return 415;
    return 0;
}

} // namespace

JsonrpcEndpoint::JsonrpcEndpoint(int port, jsonrpc::Methods methods)
    : methods_(std::move(methods)), server_(std::make_unique<httplib::Server>())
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
        if (const int status = refusal(request)) {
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
        std::cerr << "JsonrpcServer: cannot serve JSON-RPC on " << kHost << ":" << port << " ("
                  << std::strerror(errno) << "); robot scripts cannot reach this bridge" << std::endl;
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
