// One status request round trip through SocketClient against the fake
// controller, beside a plain blocking socket echo of the same bytes.
#include <vehicle_client/socket_client.h>
#include <vehicle_client/vehicle_api.h>

#include "fake_controller.h"
#include "support/plain_echo.h"
#include "support/ratios.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A location reply of a realistic size.
const std::string kReplyBody =
    R"({"angle":1.5707963,"block":false,"confidence":0.987,"create_on":"2026-12-14T10:00:00.000+0800",)"
    R"("current_station":"LM12","last_station":"LM11","ret_code":0,"x":12.345678,"y":-3.210987})";

void BM_SocketClientRoundTrip(benchmark::State& state)
{
    fake::FakeController controller({fake::kStatusPort});
    controller.reply(vehicle_api::status::kLoc, kReplyBody);
    SocketClient client(fake::kStatusPort);
    if (client.connect(controller.address()) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const nlohmann::json request = nlohmann::json::object();
    for (auto _ : state) {
        nlohmann::json reply;
        client.commandAndReply(vehicle_api::status::kLoc, request, reply);
        benchmark::DoNotOptimize(reply);
        if (state.iterations() % 4096 == 0) controller.clearReceived();
    }
}

// The floor: the same 18 bytes out and 16 + N bytes back over loopback with
// plain blocking sockets, no framing logic and no JSON.
void BM_PlainSocketEcho(benchmark::State& state)
{
    using namespace bench_support;
    const std::string answer = frameBytes(vehicle_api::replyType(vehicle_api::status::kLoc), kReplyBody);
    const std::string request = frameBytes(vehicle_api::status::kLoc, "{}");
    PlainEcho echo(request.size(), answer);
    std::string back(answer.size(), '\0');
    for (auto _ : state) {
        sendAll(echo.fd(), request.data(), request.size());
        readExact(echo.fd(), back.data(), back.size());
        benchmark::DoNotOptimize(back);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return bench_support::runWithRatios(argc, argv, {},
                                        {{"BM_SocketClientRoundTrip",
                                          BM_SocketClientRoundTrip,
                                          "BM_PlainSocketEcho",
                                          BM_PlainSocketEcho,
                                          1.3,
                                          {},
                                          [](benchmark::internal::Benchmark* b) { b->UseRealTime(); }}});
}
