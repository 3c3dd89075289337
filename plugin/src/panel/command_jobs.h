#pragma once

#include <vehicle_client/kivoagv_control.h>
#include <vehicle_client/kivoagv_task.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The threads the panel's vehicle commands run on, so that no click, key or
// timer waits on the vehicle. Each lane runs its jobs one after the other,
// in the order given; a job hands its result to the GUI thread with a
// queued call and never waits on it.
//
// The jog's stop and the navigation's cancel have a lane and a connection of
// their own each: the bridge's clients hold their exchange lock while the
// vehicle keeps a request unanswered, and a stop must not wait behind the
// very motion it ends.
class CommandJobs {
public:
    enum class Lane {
        Connection, // connect and disconnect
        Commands,   // every other request, in the order clicked
        Stop,       // jog stops, on stopClient()
        Cancel,     // navigation cancels, on cancelClient()
    };

    CommandJobs();
    // Waits for the job under way on each lane, which the vehicle clients'
    // time limit bounds. Jobs not yet started are dropped, but for the stops
    // and cancels: those still go out.
    ~CommandJobs();
    CommandJobs(const CommandJobs&) = delete;
    CommandJobs& operator=(const CommandJobs&) = delete;

    // Runs `job` on `lane` once the jobs before it there have ended.
    void run(Lane lane, std::function<void()> job);
    // Whether every job given to any lane has ended.
    bool idle();
    // Jobs given to `lane` so far.
    std::uint64_t given(Lane lane);
    // Waits until the first `count` jobs given to `lane` have ended, or the
    // lanes are stopping: a motion waits so for the stops before it.
    void waitEnded(Lane lane, std::uint64_t count);
    // The stop and cancel connections are let go once the jobs before on
    // their lanes have ended.
    void releaseConnections();

    // The panel's own connections for stops and cancels, used on their lane
    // only. Each is connected to `address` when not connected, or when the
    // vehicle ended its connection since (a restarted controller), so the
    // request finds it up; a failed connect leaves the request to raise.
    KivoagvControl& stopClient(const std::string& address);
    KivoagvTask& cancelClient(const std::string& address);

private:
    struct Worker {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<std::function<void()>> jobs;
        std::uint64_t givenCount = 0;
        std::uint64_t endedCount = 0;
        bool stopping = false;
        bool drains = false; // runs what is queued before it stops
        std::thread thread;
    };
    static void loop(Worker& worker);
    Worker& worker(Lane lane) { return *workers_[static_cast<std::size_t>(lane)]; }

    KivoagvControl stopClient_;
    KivoagvTask cancelClient_;
    std::array<std::unique_ptr<Worker>, 4> workers_; // last: the threads use the clients
};
