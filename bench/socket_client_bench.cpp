// One status request round trip through SocketClient against the fake
// controller, beside a plain blocking socket echo of the same bytes.
#include <vehicle_client/socket_client.h>

#include "fake_controller.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A location reply of a realistic size.
const std::string kReplyBody =
    R"({"angle":1.5707963,"block":false,"confidence":0.987,"create_on":"2026-12-14T10:00:00.000+0800",)"
    R"("current_station":"LM12","last_station":"LM11","ret_code":0,"x":12.345678,"y":-3.210987})";

void BM_SocketClientRoundTrip(benchmark::State& state)
{
    fake::FakeController controller({fake::kStatusPort});
    controller.reply(1004, kReplyBody);
    SocketClient client(fake::kStatusPort);
    if (client.connect(controller.address()) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const nlohmann::json request = nlohmann::json::object();
    for (auto _ : state) {
        nlohmann::json reply;
        client.commandAndReply(1004, request, reply);
        benchmark::DoNotOptimize(reply);
        if (state.iterations() % 4096 == 0) controller.clearReceived();
    }
}
BENCHMARK(BM_SocketClientRoundTrip)->UseRealTime();

bool readExact(int fd, char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The floor: the same 18 bytes out and 16 + N bytes back over loopback with
// plain blocking sockets, no framing logic and no JSON.
void BM_PlainSocketEcho(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    ::listen(listener, 1);

    const std::string answer = std::string(16, '\0') + kReplyBody;
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char request[18];
        while (readExact(fd, request, sizeof request)) ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(fd);
    });

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const char request[18] = {0x5A, 1, 0, 0, 0, 0, 0, 2, 0x03, static_cast<char>(0xEC), 0, 0, 0, 0, 0, 0, '{', '}'};
    std::string back(answer.size(), '\0');
    for (auto _ : state) {
        ::send(fd, request, sizeof request, MSG_NOSIGNAL);
        readExact(fd, back.data(), back.size());
        benchmark::DoNotOptimize(back);
    }
    ::close(fd);
    server.join();
    ::close(listener);
}
BENCHMARK(BM_PlainSocketEcho)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
