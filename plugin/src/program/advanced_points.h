#pragma once

#include <jsonrpc_bridge/jsonrpc_server.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QObject;

// The names of the advanced points of the vehicle's current map, in map
// order: the map status through the status client, then that map through the
// config client. Nothing when either request fails, raises or reports a code
// other than 0. Blocks for as long as the two exchanges take.
std::optional<std::vector<std::string>> currentMapAdvancedPoints(JsonrpcServer& bridge);

// One look-up of currentMapAdvancedPoints on a thread of its own, so that a
// silent controller never holds the GUI thread. When the answer is in, the
// receiver's slot is invoked by a queued call, unless the look-up was
// cancelled first. Nobody waits for the thread: it holds the bridge and this
// object until the exchanges end, within the clients' own time limits.
class AdvancedPointsLookup {
public:
    // `slot` is the name of a slot of `receiver` that takes no argument; the
    // receiver must outlive the look-up or cancel it.
    static std::shared_ptr<AdvancedPointsLookup> start(JsonrpcServerPtr bridge, QObject* receiver, const char* slot);

    // Once this returns, the receiver is not called any more.
    void cancel();

    bool finished() const;
    // The answer once finished; nothing before, or when the look-up failed.
    std::optional<std::vector<std::string>> names() const;

private:
    AdvancedPointsLookup(QObject* receiver, const char* slot)
        : receiver_(receiver)
        , slot_(slot)
    {}
    void deliver(std::optional<std::vector<std::string>> names);

    mutable std::mutex mutex_;
    QObject* receiver_; // null once cancelled
    const char* slot_;
    bool finished_ = false;
    std::optional<std::vector<std::string>> names_;
};
