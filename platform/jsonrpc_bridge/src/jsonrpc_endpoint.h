#pragma once

#include "jsonrpc_protocol.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// Serves JSON-RPC 2.0 over HTTP POST /jsonrpc on 127.0.0.1 only: whoever can
// reach it can drive the vehicle. Starts serving in the constructor from a
// thread of its own and stops in the destructor.
class JsonrpcEndpoint {
public:
    // Bodies above this are refused with HTTP 413.
    static constexpr std::size_t kMaxBody = 1024 * 1024;

    // `port` 0 takes any free port. A port in use (or any other bind failure)
    // is logged once on standard error and leaves the endpoint not serving.
    JsonrpcEndpoint(int port, jsonrpc::Methods methods);
    ~JsonrpcEndpoint();
    JsonrpcEndpoint(const JsonrpcEndpoint&) = delete;
    JsonrpcEndpoint& operator=(const JsonrpcEndpoint&) = delete;

    bool serving() const { return port_ != 0; }
    // The bound port; 0 when not serving.
    int port() const { return port_; }

private:
    jsonrpc::Methods methods_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
};
