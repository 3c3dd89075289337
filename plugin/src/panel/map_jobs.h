#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The thread the panel's map requests run on: the map list, the download
// and the preparing of a downloaded map, one job after the other. The GUI
// thread never waits on the vehicle for a map. A job hands its results to
// the GUI thread with queued calls and never waits on it.
class MapJobs {
public:
    MapJobs();
    // Waits for the job under way, which the vehicle clients' time limit
    // bounds; jobs not yet started are dropped.
    ~MapJobs();
    MapJobs(const MapJobs&) = delete;
    MapJobs& operator=(const MapJobs&) = delete;

    // Runs `job` on the thread once the jobs before it have ended.
    void run(std::function<void()> job);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_; // last: started once the rest is in place
};

// Hands the heap's free pages back to the system. A replaced map leaves
// hundreds of megabytes freed in the allocator's arenas, which it keeps:
// a host that downloads a large map at each reconnect grew by gigabytes.
// Takes milliseconds on a large heap: run it on the map thread.
void giveBackFreedMemory();
