// The task state asked by a robot script: a JSON-RPC round trip through the
// bridge's endpoint to the simulated vehicle and back, against the vehicle
// client's own call of the same request (its floor).
#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_sim/simulator.h>

#include "support/plain_echo.h"
#include "support/ratios.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

// The script's side kept as thin as the floor's: one kept-alive connection,
// the request written whole, the answer read by its Content-Length.
class HttpConnection {
public:
    // Connects once to the loopback port; a failed connect only clears connected_, so post returns
    // empty and the benchmark skips rather than throwing.
    explicit HttpConnection(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        // TCP_NODELAY sends each small request at once instead of holding it back while an earlier
        // segment waits for its acknowledgement.
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~HttpConnection() { ::close(fd_); }
    // Copies are deleted because two copies would close the same descriptor twice.
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // The answer's body; empty when the exchange failed.
    std::string post(const std::string& body)
    {
        // HTTP/1.1 keeps the connection open by default, so every iteration reuses this one
        // socket.
        const std::string request = "POST /jsonrpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                    "Content-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        if (!connected_ || !bench_support::sendAll(fd_, request.data(), request.size())) return {};
        std::string answer;
        std::size_t headEnd = std::string::npos, total = 0;
        char buffer[4096];
        // total stays 0 until the header is complete, so the first condition keeps the loop
        // reading until then; afterwards it reads until the whole body has arrived.
        while (headEnd == std::string::npos || answer.size() < total) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // A closed peer (0) or an error (-1) ends the exchange with an empty answer.
            if (n <= 0) return {};
            answer.append(buffer, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t length = answer.find("Content-Length: ");
                // The Content-Length must sit inside the header; a match found only in the body is
                // rejected.
                if (length == std::string::npos || length > headEnd) return {};
                // The 16 skips "Content-Length: ", and stoul stops at the "\r" after the number; a
                // header ending at offset 100 with length 40 gives 100 + 4 + 40 = 144 bytes in
                // all.
                total = headEnd + 4 + std::stoul(answer.substr(length + 16));
            }
        }
        return answer.substr(headEnd + 4);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Any answer other than the exact expected text skips the run, including the empty answer of a
// failed exchange.
void BM_JsonrpcTaskState(benchmark::State& state)
{
    sim::Simulator vehicle;
    JsonrpcServer bridge(0);
    bridge.connectAgv(vehicle.address());
    HttpConnection http(bridge.getServicePort());
    const std::string body = R"({"jsonrpc":"2.0","method":"robot_status_task_req","id":1})";
    for (auto _ : state) {
        const std::string answer = http.post(body);
        if (answer != R"({"id":1,"jsonrpc":"2.0","result":"NONE"})") {
            state.SkipWithError("the call failed");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
}

// The floor makes the same request through the vehicle client directly, with no HTTP and no bridge
// in between.
void BM_VehicleClientTaskState(benchmark::State& state)
{
    sim::Simulator vehicle;
    KivoagvStatus status;
    std::ostringstream log;
    status.setLogger(&log);
    if (status.connect(vehicle.address()) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        const std::string name = status.robot_status_task_req();
        if (name != "NONE") {
            state.SkipWithError("the request failed");
            break;
        }
        benchmark::DoNotOptimize(name);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Real time is used because both calls spend their time waiting on sockets, which the thread's
    // CPU time would not count.
    return bench_support::runWithRatios(argc, argv, {},
                                        {{"BM_JsonrpcTaskState",
                                          BM_JsonrpcTaskState,
                                          "BM_VehicleClientTaskState",
                                          BM_VehicleClientTaskState,
                                          2.0,
                                          {},
                                          [](benchmark::internal::Benchmark* b) { b->UseRealTime(); }}},
                                        5);
}
