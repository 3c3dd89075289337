#include <vehicle_sim/simulator.h>

#include <vehicle_client/records/json_depth.h>
#include <vehicle_client/vehicle_api.h>

#include "fake_controller.h"

#include <arpa/inet.h>

#include <stdexcept>

namespace sim {

namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 10ms;
// A clock that stalls (a debugger, a loaded machine) does not make the
// vehicle jump further than this at once.
constexpr double kLongestStep = 0.1;

// The handler is in place before the first connection: a client that
// connects while the simulator starts gets its answer.
std::unique_ptr<fake::FakeController> serve(const std::string& address, fake::Handler handler)
{
    const std::vector<std::uint16_t> ports{fake::kStatusPort, fake::kControlPort, fake::kTaskPort,
                                           fake::kConfigPort, fake::kOtherPort,   fake::kPushPort};
    if (address.empty()) return std::make_unique<fake::FakeController>(ports, std::move(handler));
    if (!isLoopback(address)) throw std::invalid_argument("not a loopback address: " + address);
    return std::make_unique<fake::FakeController>(address, ports, std::move(handler));
}

} // namespace

bool isLoopback(const std::string& address)
{
    in_addr parsed{};
    return ::inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

Simulator::Simulator(SimulatorOptions options)
    : timeScale_(options.timeScale > 0 ? options.timeScale : 1.0)
    , model_(options.model)
    , server_(serve(options.address, [this](const fake::Received& request) { return answer(request); }))
{
    server_->setRecording(false);
    // The stream looks every tick whether a push frame is due.
    server_->startStreaming(
        fake::kPushPort, [this](std::uint64_t) { return pushFrame(); }, kTick);
    clock_ = std::thread(&Simulator::tick, this);
}

Simulator::~Simulator()
{
    running_ = false;
    clock_.join();
    server_.reset(); // its handler uses the model
}

const std::string& Simulator::address() const { return server_->address(); }

std::vector<fake::Send> Simulator::answer(const fake::Received& request)
{
    nlohmann::json reply;
    // The model copies and compares what it reads: nothing too deep gets there.
    if (json_depth::tooDeep(request.body)) {
        reply = {
            {"ret_code", 1},
            {"err_msg", "the request body nests deeper than " + std::to_string(json_depth::kMaxDepth) + " levels"}};
    } else if (const auto body = nlohmann::json::parse(request.body, nullptr, false); body.is_discarded()) {
        reply = {{"ret_code", 1}, {"err_msg", "the request body is not JSON"}};
    } else {
        std::lock_guard<std::mutex> lock(mutex_);
        reply = model_.answer(request.header.type, body);
    }
    const std::uint16_t type = vehicle_api::replyType(request.header.type);
    return {fake::frame(type, reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))};
}

void Simulator::tick()
{
    auto last = std::chrono::steady_clock::now();
    while (running_) {
        std::this_thread::sleep_for(kTick);
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        std::lock_guard<std::mutex> lock(mutex_);
        model_.advance(std::min(elapsed, kLongestStep) * timeScale_);
    }
}

fake::Send Simulator::pushFrame()
{
    std::string body;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPush_ < std::chrono::milliseconds(model_.pushIntervalMs())) return fake::raw("");
        lastPush_ = now;
        body = model_.pushFrame().dump();
    }
    return fake::frame(vehicle_api::push::kFrame, body);
}

} // namespace sim
