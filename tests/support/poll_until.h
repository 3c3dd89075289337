#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Checks `holds` every `interval` until it is true or the limit passes,
// without running any event loop: for work that goes on in threads of its
// own (clients, fake controllers, the simulator).
inline bool pollUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

inline long long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
