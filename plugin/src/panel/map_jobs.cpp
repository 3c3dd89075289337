/*
 * Runs queued jobs one at a time, in order, on a worker thread started at construction: run
 * appends under the mutex and wakes the loop, and destruction drops queued jobs and joins after
 * the current one.
 */
#include "panel/map_jobs.h"

#include <malloc.h>

#include <utility>

MapJobs::MapJobs()
    : thread_(&MapJobs::loop, this)
{}

MapJobs::~MapJobs()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void MapJobs::run(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void MapJobs::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so run can queue more while it is under way.
        job();
    }
}

void giveBackFreedMemory() { ::malloc_trim(0); }
