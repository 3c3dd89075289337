// The map download of a large site: the synthetic map document (about 16 MB)
// from the fake controller through robot_config_downloadmap_req, beside the
// floor: a plain socket transfer of the same bytes and a raw json::parse.
// The two are compared best interleaved, as the machine's load drifts:
//   map_download_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include "support/synthetic_map.h"

#include <vehicle_client/frame_header.h>
#include <vehicle_client/kivoagv_config.h>

#include "fake_controller.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

const std::string& mapText()
{
    static const std::string text = bench_support::syntheticMapJson();
    return text;
}

void BM_DownloadMap(benchmark::State& state)
{
    fake::FakeController controller({fake::kConfigPort});
    controller.reply(4011, mapText());
    KivoagvConfig config;
    if (config.connect(controller.address()) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        AgvMapDataType map = config.robot_config_downloadmap_req("synthetic");
        if (map.ret_code != 0) state.SkipWithError("download failed");
        benchmark::DoNotOptimize(map);
        controller.clearReceived();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mapText().size()));
}
BENCHMARK(BM_DownloadMap)->Unit(benchmark::kMillisecond)->UseRealTime();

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

bool sendAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string frameBytes(std::uint16_t type, const std::string& body)
{
    FrameHeader header;
    header.type = type;
    header.length = static_cast<std::uint32_t>(body.size());
    const FrameHeader::Bytes bytes = header.encode();
    return std::string(bytes.begin(), bytes.end()) + body;
}

// The same request and reply frames over loopback with plain blocking
// sockets, then one json::parse of the body: no client, no record.
void BM_PlainTransferAndParse(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    ::listen(listener, 1);

    const std::string request = frameBytes(4011, R"({"map_name":"synthetic"})");
    const std::string answer = frameBytes(14011, mapText());
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string received(request.size(), '\0');
        while (readExact(fd, received.data(), received.size()) && sendAll(fd, answer.data(), answer.size())) {
        }
        ::close(fd);
    });

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (auto _ : state) {
        sendAll(fd, request.data(), request.size());
        FrameHeader::Bytes headerBytes;
        readExact(fd, reinterpret_cast<char*>(headerBytes.data()), headerBytes.size());
        std::string body(FrameHeader::decode(headerBytes).length, '\0');
        readExact(fd, body.data(), body.size());
        nlohmann::json document = nlohmann::json::parse(body);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mapText().size()));
    ::close(fd);
    server.join();
    ::close(listener);
}
BENCHMARK(BM_PlainTransferAndParse)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
