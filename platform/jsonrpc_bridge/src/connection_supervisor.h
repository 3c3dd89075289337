#pragma once

#include <string>
#include <thread>
#include <vector>

class SocketClient;

// Keeps the bridge's vehicle clients connected to one address: a client
// whose connected flag dropped (a failed exchange, the push stream closed)
// is connected again from a thread of its own, with no operator action.
//
// - At most one attempt per client and second. An attempt first waits for
//   the controller to accept a connection of the supervisor's own on that
//   port, which the stop request ends at once; only then is the client
//   connected, so the client's connect, which holds its exchange mutex and
//   cannot be ended early, is only run against a controller that answers.
// - The client's connect takes its exchange mutex, so it never overlaps an
//   exchange. It runs only while the flag is down; anyone else who connects
//   the client meanwhile (the installation view's reconnect thread) makes
//   the attempt a no-op.
// - One line per drop and one per recovery go to the client's log stream.
class ConnectionSupervisor {
public:
    struct Client {
        const char* group; // for the log lines: "status", "push", ...
        SocketClient* client;
    };

    explicit ConnectionSupervisor(std::vector<Client> clients);
    ~ConnectionSupervisor();
    ConnectionSupervisor(const ConnectionSupervisor&) = delete;
    ConnectionSupervisor& operator=(const ConnectionSupervisor&) = delete;

    // Keeps the clients connected to `address` from now on, in place of any
    // earlier address. A text that is no numeric IPv4 address is not kept.
    void start(const std::string& address);
    // Returns once the supervising thread has ended: nothing is connected
    // afterwards. Prompt, unless a client's connect to a controller that had
    // just answered is under way (bounded by the client's time limit).
    void stop();

private:
    void run(const std::string& address);

    std::vector<Client> clients_;
    std::thread thread_;
    int stopFd_ = -1; // readable while a stop is requested
};
