/*
 * Runs queued jobs on four threads, one per lane: run appends under the lane's mutex and counts
 * the job given, and loop pops the jobs one at a time, runs each without the lock and counts it
 * ended. idle and waitEnded compare those counts. Destruction stops the command lanes before the
 * two draining ones.
 */
#include "panel/command_jobs.h"

#include <initializer_list>
#include <utility>

namespace {

template <class Client>
Client& connectedTo(Client& client, const std::string& address)
{
    // A connection the vehicle ended is dropped first, so hasConnected reports false and a
    // reconnect follows.
    client.dropIfEnded();
    if (!client.hasConnected()) {
        try {
            client.connect(address);
        } catch (const std::exception&) {
            // No numeric address: the request raises "not logined".
        }
    }
    return client;
}

} // namespace

CommandJobs::CommandJobs()
{
    for (std::unique_ptr<Worker>& worker : workers_) {
        worker = std::make_unique<Worker>();
        worker->thread = std::thread(&CommandJobs::loop, std::ref(*worker));
    }
    worker(Lane::Stop).drains = true;
    worker(Lane::Cancel).drains = true;
}

CommandJobs::~CommandJobs()
{
    const auto stop = [this](std::initializer_list<Lane> lanes) {
        for (Lane lane : lanes) {
            Worker& w = worker(lane);
            {
                std::lock_guard<std::mutex> lock(w.mutex);
                w.stopping = true;
                // Lanes that do not drain lose their queue here; draining lanes keep it, and loop
                // returns only once it is empty.
                if (!w.drains) w.jobs.clear();
            }
            w.wake.notify_all();
            // Wakes any waitEnded caller, which returns once stopping is set even if its count was
            // never reached.
            w.ended.notify_all();
        }
        // Every lane told first: the joins wait for the longest job, not their sum.
        for (Lane lane : lanes) worker(lane).thread.join();
    };
    // The commands first: a motion or go-to that ends now may still give a
    // stop or cancel to the lanes that drain.
    stop({Lane::Connection, Lane::Commands});
    stop({Lane::Stop, Lane::Cancel});
}

void CommandJobs::run(Lane lane, std::function<void()> job)
{
    Worker& w = worker(lane);
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.jobs.push_back(std::move(job));
        ++w.givenCount;
    }
    w.wake.notify_all();
}

bool CommandJobs::idle()
{
    for (std::unique_ptr<Worker>& w : workers_) {
        std::lock_guard<std::mutex> lock(w->mutex);
        // Unequal counts mean that a job is queued or still running on this lane.
        if (w->endedCount != w->givenCount) return false;
    }
    return true;
}

std::uint64_t CommandJobs::given(Lane lane)
{
    Worker& w = worker(lane);
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.givenCount;
}

void CommandJobs::waitEnded(Lane lane, std::uint64_t count)
{
    Worker& w = worker(lane);
    std::unique_lock<std::mutex> lock(w.mutex);
    // Example: given(Lane::Stop) returns 3, then waitEnded(Lane::Stop, 3) blocks until the third
    // stop has ended.
    w.ended.wait(lock, [&] { return w.stopping || w.endedCount >= count; });
}

void CommandJobs::releaseConnections()
{
    // Queued like any job, so stops and cancels already waiting still use their connection before
    // it goes.
    run(Lane::Stop, [this] { stopClient_.disconnect(); });
    run(Lane::Cancel, [this] { cancelClient_.disconnect(); });
}

KivoagvControl& CommandJobs::stopClient(const std::string& address) { return connectedTo(stopClient_, address); }

KivoagvTask& CommandJobs::cancelClient(const std::string& address) { return connectedTo(cancelClient_, address); }

void CommandJobs::loop(Worker& worker)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(worker.mutex);
            worker.wake.wait(lock, [&] { return worker.stopping || !worker.jobs.empty(); });
            if (worker.jobs.empty()) return;
            job = std::move(worker.jobs.front());
            worker.jobs.pop_front();
        }
        // Runs unlocked, so run can queue more jobs and other threads can read the counts while it
        // works.
        job();
        {
            std::lock_guard<std::mutex> lock(worker.mutex);
            ++worker.endedCount;
        }
        worker.ended.notify_all();
    }
}
