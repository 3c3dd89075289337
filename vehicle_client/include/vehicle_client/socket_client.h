#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

// One synchronous, framed JSON request/reply connection to the vehicle
// controller on one fixed port. Base of every API group class.
//
// Every blocking step (connect, send, receive) gives up after a time limit
// without progress (10 s), so a silent controller holds a caller, and the
// exchange mutex, for a bounded time.
class SocketClient {
public:
    // A body announced longer than this is treated as a broken stream: the
    // length comes from the network and must not size an allocation.
    static constexpr std::uint32_t kMaxBodyLength = 256u * 1024u * 1024u;
    // Frames of other types read while waiting for a reply, at most.
    static constexpr int kMaxFramesPerReply = 5;

    explicit SocketClient(int port);
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    void setLogger(std::ostream* stream);
    std::ostream* logger() const;

    // 0 connected; -1 the connection failed (logged). Raises asio's
    // system_error for a text that is no numeric address.
    int connect(const std::string& address);
    int disconnect();
    bool hasConnected() const;

    // One request out, its reply (request type + 10000) parsed into `reply`.
    // Every failure is raised.
    int commandAndReply(std::uint16_t type, const nlohmann::json& request, nlohmann::json& reply);

    // The body of the next frame when it has type `type` + 10000, otherwise
    // "{\"status\":false}". Takes no lock and never closes the connection.
    std::string recieve(std::uint16_t type);

    int port() const { return port_; }

private:
    [[noreturn]] void failRead(const std::error_code& error);
    void closeSocket();

    std::mutex mutex_;
    std::atomic<std::ostream*> log_;
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    int port_;
    std::atomic<bool> connected_{false};
};
