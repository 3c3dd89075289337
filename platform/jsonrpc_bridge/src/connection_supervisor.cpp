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
#include <optional>
#include <ostream>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kRetryPeriod = 1s;   // at most one attempt per client and second while none is connected
constexpr auto kCheckPeriod = 50ms; // how soon a dropped flag or an ended idle connection is noticed
// While another port of the controller answers: a restarted controller
// opens its ports moments apart, and a button needs them all.
constexpr auto kPeerUpRetryPeriod = kCheckPeriod;

struct Watch {
    ConnectionSupervisor::Client target;
    bool up = false; // as last seen, for the log lines
    // A connection of the supervisor's own, under way to the client's port:
    // unlike the client's connect it can be given up at any moment, and once
    // it is connected the client takes it over.
    int attempt = -1;
    Clock::time_point attemptDeadline;
    std::optional<Clock::time_point> lastAttempt;
};

void closeAttempt(Watch& w)
{
    if (w.attempt < 0) return;
    ::close(w.attempt);
    w.attempt = -1;
}

void openAttempt(Watch& w, const in_addr& address, Clock::time_point now)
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
    w.attempt = fd; // connected already or under way: the poll tells
    // As long as the client's own connect would wait.
    w.attemptDeadline = now + vehicle_client::testing::ioTimeLimit();
}

bool attemptConnected(int fd)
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

ConnectionSupervisor::ConnectionSupervisor(std::vector<Client> clients)
    : clients_(std::move(clients))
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
    std::vector<Watch*> attempting; // the watch of each fds entry after the first
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = now + kCheckPeriod;
        fds.assign(1, pollfd{stopFd_, POLLIN, 0});
        attempting.clear();
        const bool anyUp = std::any_of(watches.begin(), watches.end(),
                                       [](const Watch& w) { return w.target.client->hasConnected(); });
        const auto retryPeriod = anyUp ? Clock::duration(kPeerUpRetryPeriod) : Clock::duration(kRetryPeriod);
        for (Watch& w : watches) {
            SocketClient& client = *w.target.client;
            if (w.target.checkIdle) client.dropIfEnded();
            if (client.hasConnected()) {
                closeAttempt(w); // connected by someone else meanwhile
                if (!w.up) logLine(w, address, "restored");
                w.up = true;
                continue;
            }
            if (w.up) logLine(w, address, "lost, reconnecting");
            w.up = false;
            if (w.attempt >= 0 && now >= w.attemptDeadline) closeAttempt(w);
            const Clock::time_point due = w.lastAttempt ? *w.lastAttempt + retryPeriod : now;
            if (w.attempt < 0 && now >= due) {
                w.lastAttempt = now;
                openAttempt(w, parsed, now);
            }
            if (w.attempt < 0) {
                wake = std::min(wake, *w.lastAttempt + retryPeriod);
                continue;
            }
            wake = std::min(wake, w.attemptDeadline);
            fds.push_back(pollfd{w.attempt, POLLOUT, 0});
            attempting.push_back(&w);
        }

        if (::poll(fds.data(), fds.size(), millisecondsUntil(wake, now)) < 0 && errno != EINTR) break;
        if (fds[0].revents) break; // stop requested

        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Watch& w = *attempting[i - 1];
            const int fd = w.attempt;
            w.attempt = -1;
            // The client closes it when it cannot take it now; the next
            // attempt comes a second later.
            if (attemptConnected(fd))
                w.target.client->adopt(fd);
            else
                ::close(fd);
        }
    }
    for (Watch& w : watches) closeAttempt(w);
}
