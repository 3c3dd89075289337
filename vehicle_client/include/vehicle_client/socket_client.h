#pragma once

#include <vehicle_client/repeated_lines.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// One synchronous, framed JSON request/reply connection to the vehicle
// controller on one fixed port. Base of every API group class.
//
// Every blocking step (connect, send, receive) gives up after a time limit
// without progress (10 s), and a reply that comes slower than 16 KiB/s over
// the last such limit is given up too, so neither a silent controller nor
// one that drips its reply holds a caller, and the exchange mutex, for long,
// while a large reply on a slow link still arrives.
class SocketClient {
public:
    // A body announced longer than its bound is treated as a broken stream:
    // the length comes from the network, and the body is read and parsed
    // whole (its parsed value takes about ten times its size). A map
    // document may be large, up to kMaxBodyLength; every other reply and
    // every push frame is a few kilobytes, and kMaxFrameLength leaves room
    // for scans of thousands of beams.
    static constexpr std::uint32_t kMaxBodyLength = 256u * 1024u * 1024u;
    static constexpr std::uint32_t kMaxFrameLength = 8u * 1024u * 1024u;
    // The bound on the reply to a request of `type`.
    static std::uint32_t maxReplyLength(std::uint16_t type);
    // Frames of other types read while waiting for a reply, at most.
    static constexpr int kMaxFramesPerReply = 5;

    explicit SocketClient(int port);
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    void setLogger(std::ostream* stream);
    std::ostream* logger() const;

    // 0 connected; -1 the connection failed (logged; the same failure again
    // and again is counted, and told once a minute). Raises asio's
    // system_error for a text that is no numeric address.
    int connect(const std::string& address);
    int disconnect();
    bool hasConnected() const;

    // One request out, its reply (request type + 10000) parsed into `reply`.
    // Every failure is raised. A reply nested deeper than json_depth's bound
    // raises the JSON library's parse error, as one that is no JSON does,
    // after a log line.
    int commandAndReply(std::uint16_t type, const nlohmann::json& request, nlohmann::json& reply);

    // The body of the next frame when it has type `type` + 10000, otherwise
    // "{\"status\":false}". Takes no lock and never closes the connection.
    std::string recieve(std::uint16_t type);

    int port() const { return port_; }

    // For whoever keeps the client connected in the background. Neither ever
    // waits on an exchange or a connect, and neither runs during one.

    // Closes a connection the controller has closed or reset while no
    // exchange used it, as a failed exchange would (the flag drops), so that
    // the next request does not find out by failing. A request connection
    // the controller has closed can carry no further reply, whatever is left
    // unread on it. Nothing is checked while an exchange or a connect holds
    // the client. True when it closed the connection.
    bool dropIfEnded();
    // Makes `fd`, a socket someone else connected to the controller on this
    // client's port, the client's connection, set up and flagged as by a
    // successful connect. Takes `fd` in every case: when an exchange or a
    // connect holds the client, or it is connected already, `fd` is closed
    // and the result is false.
    bool adopt(int fd);

protected:
    // Building blocks for a client whose connection also carries frames that
    // nobody asked for (the push stream), read by a listener thread of its own
    // between the exchanges.

    // A frame off the connection, numbered in the order frames came off it,
    // so that of two frames taken by different threads the newer is known.
    struct Frame {
        std::string body;
        std::uint64_t order = 0;
    };

    // Reads one frame of type `type` + 10000 into `frame` (reusing its
    // buffer) for the listener thread. The wait for its first byte holds no
    // lock, so exchanges and connects never wait on a quiet stream; the frame
    // itself is read under the exchange mutex, so frames are never split
    // between the listener and an exchange.
    // False when no frame began within the time limit, when `stopFd` became
    // readable, when the client is not connected, when the connection ended
    // or when the frame was of another type (its body is consumed).
    // A connection that ended (closed by the controller or broken), and a
    // read that fails part-way through a frame, which leaves the stream at
    // no frame boundary, close the socket and clear the flag, as a failed
    // exchange does: nothing more can be read from it, and whoever keeps the
    // client connected sees that it has to connect again.
    bool listen(std::uint16_t type, int stopFd, Frame& frame);

    // Frames of the stream met by an exchange while it waits for its reply.
    struct Stream {
        std::uint16_t type = 0; // its frames arrive as type + 10000
        std::vector<Frame> frames;
        std::uint64_t replyOrder = 0; // the reply's number among the frames
    };

    // commandAndReply on a connection that also carries `stream`: its frames
    // are read whole into it instead of being skipped, and they do not count
    // towards kMaxFramesPerReply. A stream that keeps coming without the
    // reply ends the wait after the time limit, as if no reply frame came.
    int commandAndReply(std::uint16_t type, const nlohmann::json& request, nlohmann::json& reply, Stream& stream);

private:
    int exchangeFrames(std::uint16_t type, const nlohmann::json& request, nlohmann::json& reply, Stream* stream);
    [[noreturn]] void failRead(const std::error_code& error);
    // Options and flag of a freshly connected socket; mutex_ held.
    void setUpConnected();
    // Shuts the socket down before closing it: that ends a listener's wait at once.
    void closeSocket();

    std::mutex mutex_;
    std::atomic<std::ostream*> log_;
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    int port_;
    std::atomic<bool> connected_{false};
    // Held by the listener while it waits for bytes, so the socket is never
    // closed under that wait; the socket changes only under both mutexes.
    std::mutex waitMutex_;
    std::uint64_t framesRead_ = 0; // guarded by mutex_
    RepeatedLines failedConnects_; // guarded by mutex_
};
