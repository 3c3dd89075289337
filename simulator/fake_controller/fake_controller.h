#pragma once

#include <vehicle_client/frame_header.h>
#include <vehicle_client/vehicle_api.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fake vehicle controller: a real TCP server on its own loopback address
// (127.x.y.z, chosen free at start) listening on the controller's fixed
// ports. It records every frame it receives, answers from a script per
// message type, and misbehaves on demand.
namespace fake {

using namespace std::chrono_literals;

using vehicle_api::kConfigPort;
using vehicle_api::kControlPort;
using vehicle_api::kOtherPort;
using vehicle_api::kPushPort;
using vehicle_api::kStatusPort;
using vehicle_api::kTaskPort;

// One step of what the controller sends on a connection.
struct Send {
    enum class Kind { Bytes, Close, Pause };
    Kind kind = Kind::Bytes;
    std::string bytes;
    bool split = false; // one byte per write, with a short pause between
    std::chrono::milliseconds pause{0};
};

// A whole frame: header and body.
Send frame(std::uint16_t type, const std::string& body);
// A header alone, announcing `length` body bytes that may never come.
Send header(std::uint16_t type, std::uint32_t length);
Send raw(std::string bytes);
Send closeConnection();
Send pause(std::chrono::milliseconds duration);
// The same step, written one byte at a time.
Send split(Send send);

struct Received {
    std::uint16_t port = 0;
    FrameHeader header;
    std::string wire; // the exact bytes: header then body
    std::string body;
};

// Builds the answer to one received frame.
using Handler = std::function<std::vector<Send>(const Received&)>;

class FakeController {
public:
    // `handler`, when given, answers from the first connection on (see setHandler).
    explicit FakeController(std::vector<std::uint16_t> ports = {kStatusPort, kControlPort, kTaskPort, kConfigPort,
                                                                kOtherPort, kPushPort},
                            Handler handler = {});
    // Listens on `address` itself; throws when one of the ports is taken there.
    FakeController(const std::string& address, std::vector<std::uint16_t> ports, Handler handler = {});
    ~FakeController();
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    const std::string& address() const { return address_; }

    // What goes back for each request of `type`; without a script, nothing.
    void on(std::uint16_t type, std::vector<Send> sends);
    // The usual answer: one frame of the reply type to `type` with this body.
    void reply(std::uint16_t type, const std::string& body);
    // What goes back for each request of `type`, built when it comes: a
    // controller with a state of its own. Replaces the script of that type
    // until the next on() or reply() for it.
    void answerWith(std::uint16_t type, Handler handler);
    // Overrides the scripts for every frame.
    void setHandler(Handler handler);

    // When false, connections stop reading, so a client's writes back up.
    void setReading(bool reading);
    // When false, frames are still answered but no longer kept for
    // received(): a long-running server must not grow without bound.
    void setRecording(bool recording) { recording_ = recording; }

    std::vector<Received> received() const;
    // Waits until `count` frames have arrived.
    bool waitReceived(std::size_t count, std::chrono::milliseconds limit = 5s) const;
    void clearReceived();

    // Connections the controller still holds open on `port`.
    std::size_t openConnections(std::uint16_t port) const;
    bool waitOpenConnections(std::uint16_t port, std::size_t count, std::chrono::milliseconds limit = 5s) const;
    // Connections accepted on `port` so far, closed ones included: tells a
    // reconnection apart from the connection it replaces.
    std::size_t accepted(std::uint16_t port) const;
    bool waitAccepted(std::uint16_t port, std::size_t count, std::chrono::milliseconds limit = 5s) const;

    // Sends to every open connection on `port` (push frames, stray bytes).
    void send(std::uint16_t port, const std::vector<Send>& sends);
    void closeConnections(std::uint16_t port);

    // How new connections fare while the controller is away.
    enum class Away {
        Refuse, // refused at once, as by a controller that is restarting
        Ignore, // never answered, as for a vehicle out of radio range
    };
    // Closes every open connection and takes no new one until acceptAgain().
    void stopAccepting(Away how = Away::Refuse);
    void acceptAgain();

    // Streams frames to every open connection on `port` from a thread of its
    // own: frame n (from 0) is the bytes of make(n), one every `interval`
    // (zero: back to back), `count` of them (zero: until stopStreaming). A
    // connection that does not read holds the stream back: until the stream
    // stops, nothing is lost or cut short on a connection that stays open.
    void startStreaming(std::uint16_t port, std::function<Send(std::uint64_t)> make,
                        std::chrono::microseconds interval = {}, std::uint64_t count = 0);
    void stopStreaming();
    // Frames of the current stream sent so far.
    std::uint64_t streamed() const { return streamed_; }

private:
    struct Connection;
    void startAccepting(Handler handler);
    void acceptLoop(int listener, std::uint16_t port);
    void readLoop(std::shared_ptr<Connection> connection);
    void perform(Connection& connection, const std::vector<Send>& sends);
    std::size_t countAccepted(std::uint16_t port) const; // mutex_ held
    std::vector<std::shared_ptr<Connection>> openOn(std::uint16_t port) const;
    void streamLoop(std::uint16_t port, std::function<Send(std::uint64_t)> make, std::chrono::microseconds interval,
                    std::uint64_t count);

    std::string address_;
    std::vector<std::pair<int, std::uint16_t>> listeners_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> reading_{true};
    std::atomic<bool> recording_{true};
    std::atomic<bool> accepting_{true}; // changed under mutex_, so each accepted connection sees one value

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::uint16_t, std::vector<Send>> scripts_;
    std::map<std::uint16_t, Handler> typeHandlers_;
    Handler handler_;
    std::vector<Received> received_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::thread> threads_;

    std::thread streamThread_;
    std::atomic<bool> streaming_{false};
    std::atomic<std::uint64_t> streamed_{0};
};

} // namespace fake
