#pragma once

#include <string>
#include <thread>
#include <vector>

class SocketClient;

// Keeps the bridge's vehicle clients connected to one address: a client
// whose connection ended (a failed exchange, the push stream closed, an idle
// connection the controller closed or reset) is connected again from a
// thread of its own, with no operator action.
//
// - An idle request connection is looked at every 50 ms without waiting and
//   never during an exchange: one the controller ended is closed at once, so
//   the next request finds the client reconnected instead of failing.
// - At most one attempt per client and second while no client is connected;
//   once one is, the others are tried every 50 ms, as a restarted controller
//   opens its ports moments apart. An attempt is a connect of
//   the supervisor's own, which a stop abandons at once and closes, so
//   nothing it started reaches the controller afterwards; once connected, it
//   is handed to the client, which takes it only while no exchange or
//   connect holds it and nobody else connected it meanwhile (the
//   installation view's reconnect thread).
// - One line per drop and one per recovery go to the client's log stream.
class ConnectionSupervisor {
public:
    struct Client {
        const char* group; // for the log lines: "status", "push", ...
        SocketClient* client;
        // Whether its idle connection is looked at; the push client's own
        // listener notices an ended stream, after the frames before the end.
        bool checkIdle = true;
    };

    explicit ConnectionSupervisor(std::vector<Client> clients);
    ~ConnectionSupervisor();
    ConnectionSupervisor(const ConnectionSupervisor&) = delete;
    ConnectionSupervisor& operator=(const ConnectionSupervisor&) = delete;

    // Keeps the clients connected to `address` from now on, in place of any
    // earlier address. A text that is no numeric IPv4 address is not kept.
    void start(const std::string& address);
    // Returns once the supervising thread has ended, promptly: nothing is
    // connected afterwards, and no attempt is left under way.
    void stop();

private:
    void run(const std::string& address);

    std::vector<Client> clients_;
    std::thread thread_;
    int stopFd_ = -1; // readable while a stop is requested
};
