#include "connection_supervisor.h"

#include <vehicle_client/socket_client.h>
#include <vehicle_client/testing/io_time_limit.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <ostream>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kRetryPeriod = 1s;   // at most one attempt per client and second
constexpr auto kCheckPeriod = 50ms; // how soon a dropped flag is noticed

struct Watch {
    ConnectionSupervisor::Client target;
    bool up = false; // as last seen, for the log lines
    // A connection of the supervisor's own, under way to the client's port:
    // it tells whether the controller answers, and unlike the client's
    // connect it can be given up at any moment.
    int probe = -1;
    Clock::time_point probeDeadline;
    Clock::time_point nextAttempt;
};

void closeProbe(Watch& w)
{
    if (w.probe < 0) return;
    ::close(w.probe);
    w.probe = -1;
}

void openProbe(Watch& w, const in_addr& address, Clock::time_point now)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return; // out of descriptors: the next attempt tries again
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = address;
    to.sin_port = htons(static_cast<std::uint16_t>(w.target.client->port()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        ::close(fd); // refused at once: the controller is not back yet
        return;
    }
    w.probe = fd;
    // As long as the client's own connect would wait.
    w.probeDeadline = now + vehicle_client::testing::ioTimeLimit();
}

bool probeConnected(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

void logLine(const Watch& w, const std::string& address, const char* what)
{
    *w.target.client->logger() << "Vehicle " << w.target.group << " connection to " << address << ":"
                               << w.target.client->port() << " " << what << std::endl;
}

int millisecondsUntil(Clock::time_point when, Clock::time_point now)
{
    if (when <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

} // namespace

ConnectionSupervisor::ConnectionSupervisor(std::vector<Client> clients) : clients_(std::move(clients))
{
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

ConnectionSupervisor::~ConnectionSupervisor()
{
    stop();
    ::close(stopFd_);
}

void ConnectionSupervisor::start(const std::string& address)
{
    stop();
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) return; // nothing the clients could connect to
    thread_ = std::thread(&ConnectionSupervisor::run, this, address);
}

void ConnectionSupervisor::stop()
{
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(stopFd_, &count, sizeof count); // ready for the next start
}

void ConnectionSupervisor::run(const std::string& address)
{
    in_addr parsed{};
    ::inet_pton(AF_INET, address.c_str(), &parsed);

    std::vector<Watch> watches;
    for (const Client& c : clients_) {
        Watch w;
        w.target = c;
        // A client that connectAgv could not connect has logged that already.
        w.up = c.client->hasConnected();
        watches.push_back(w);
    }

    std::vector<pollfd> fds;
    std::vector<Watch*> probing; // the watch of each fds entry after the first
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = now + kCheckPeriod;
        fds.assign(1, pollfd{stopFd_, POLLIN, 0});
        probing.clear();
        for (Watch& w : watches) {
            if (w.target.client->hasConnected()) {
                closeProbe(w); // connected by someone else meanwhile
                if (!w.up) logLine(w, address, "restored");
                w.up = true;
                continue;
            }
            if (w.up) logLine(w, address, "lost, reconnecting");
            w.up = false;
            if (w.probe >= 0 && now >= w.probeDeadline) closeProbe(w);
            if (w.probe < 0 && now >= w.nextAttempt) {
                w.nextAttempt = now + kRetryPeriod;
                openProbe(w, parsed, now);
            }
            if (w.probe < 0) {
                wake = std::min(wake, w.nextAttempt);
                continue;
            }
            wake = std::min(wake, w.probeDeadline);
            fds.push_back(pollfd{w.probe, POLLOUT, 0});
            probing.push_back(&w);
        }

        if (::poll(fds.data(), fds.size(), millisecondsUntil(wake, now)) < 0 && errno != EINTR) break;
        if (fds[0].revents) break; // stop requested

        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Watch& w = *probing[i - 1];
            const bool answered = probeConnected(w.probe);
            closeProbe(w);
            // The controller answers: the client's connect is quick now. It
            // waits for an exchange in progress on the client, never cuts it.
            if (!answered || w.target.client->hasConnected()) continue;
            try {
                w.target.client->connect(address); // a failure logs its own line
            } catch (const std::exception&) {
                // Out of descriptors or the like: the next attempt tries again.
            }
        }
    }
    for (Watch& w : watches) closeProbe(w);
}
