#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

// The bundle's bridge serves on the fixed port 8989 of 127.0.0.1. ctest's
// RESOURCE_LOCK keeps the tests that start it apart within one run only;
// this lock, on a file every run on the machine sees, keeps them apart
// across runs too (a CI run beside a developer's suite), which would
// otherwise take the port from each other and fail at random.
class BridgePortLock {
public:
    // Waits up to `limit` for the port's turn. After that the test goes on
    // and, should the port still be taken, fails with its own message.
    explicit BridgePortLock(std::chrono::seconds limit = std::chrono::seconds(90))
        : fd_(::open("/tmp/kivo_agv_bridge_port_8989.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0666))
    {
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "another test run kept port 8989 for %llds; going on without it\n",
                             static_cast<long long>(limit.count()));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Closing the file ends the lock; so does the process's end, however it ends.
    ~BridgePortLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    BridgePortLock(const BridgePortLock&) = delete;
    BridgePortLock& operator=(const BridgePortLock&) = delete;

private:
    int fd_;
};
