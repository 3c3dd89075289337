#pragma once

#include <chrono>

// The time every blocking connect, send and receive of a vehicle client may
// go without progress (10 s). Tests shorten it; nothing else should.
namespace vehicle_client::testing {

std::chrono::milliseconds ioTimeLimit();
void setIoTimeLimit(std::chrono::milliseconds limit);

class ScopedIoTimeLimit {
public:
    explicit ScopedIoTimeLimit(std::chrono::milliseconds limit)
        : previous_(ioTimeLimit())
    {
        setIoTimeLimit(limit);
    }
    ~ScopedIoTimeLimit() { setIoTimeLimit(previous_); }
    ScopedIoTimeLimit(const ScopedIoTimeLimit&) = delete;
    ScopedIoTimeLimit& operator=(const ScopedIoTimeLimit&) = delete;

private:
    std::chrono::milliseconds previous_;
};

} // namespace vehicle_client::testing
