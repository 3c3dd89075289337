#pragma once

#include <vehicle_sim/vehicle_model.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {
class FakeController;
struct Send;
struct Received;
} // namespace fake

// The simulated vehicle controller: the model behind the controller's seven
// ports on one loopback address, with the real framing. Simulated time runs
// `timeScale` times as fast as the clock; push frames go out at the interval
// the push set-up asked for.
namespace sim {

struct SimulatorOptions {
    // A 127.x.y.z address; empty picks a free one (as tests want).
    std::string address;
    double timeScale = 1.0;
    ModelOptions model;
};

class Simulator {
public:
    // Throws std::invalid_argument for an address outside 127.0.0.0/8 and
    // std::runtime_error when the ports are taken there.
    explicit Simulator(SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& address() const;

    // Runs `f` on the model under its lock: to look or to switch things on.
    template <class F>
    auto withModel(F f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(model_);
    }

private:
    void tick();
    std::vector<fake::Send> answer(const fake::Received& request);
    fake::Send pushFrame();

    const double timeScale_;
    std::mutex mutex_;
    VehicleModel model_;
    std::unique_ptr<fake::FakeController> server_;
    std::atomic<bool> running_{true};
    std::thread clock_;
    std::chrono::steady_clock::time_point lastPush_{};
};

// Whether `address` is a numeric IPv4 address in 127.0.0.0/8.
bool isLoopback(const std::string& address);

} // namespace sim
