/*
 * Jobs gather in a deque that one queued RunJobs call swaps out and runs, and PostAndWait wraps
 * its job to signal the waiting caller.
 */
#include "ThreadChannel.h"

#include <memory>

namespace threads {

void ThreadChannel::Post(Job job) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return;
        }
        m_jobs.push_back(std::move(job));
        // One pending wake serves all jobs queued before it runs; RunJobs clears the flag under
        // the same lock as its swap.
        wake = !m_wakePosted;
        m_wakePosted = true;
    }
    if (wake) {
        QMetaObject::invokeMethod(this, "RunJobs", Qt::QueuedConnection);
    }
}

bool ThreadChannel::PostAndWait(Job job) {
    auto done = std::make_shared<bool>(false);
    Post([this, done, job = std::move(job)] {
        job();
        // Taken after the job, so the job itself may post; setting the flag under the mutex
        // prevents a missed wake-up.
        std::lock_guard lock(m_mutex);
        *done = true;
        m_ran.notify_all();
    });
    std::unique_lock lock(m_mutex);
    m_ran.wait(lock, [&] { return *done || m_closed; });
    return *done;
}

void ThreadChannel::Close() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_jobs);
    }
    m_ran.notify_all();
}

void ThreadChannel::RunJobs() {
    std::deque<Job> jobs;
    {
        std::lock_guard lock(m_mutex);
        jobs.swap(m_jobs);
        m_wakePosted = false;
    }
    for (Job& job : jobs) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) {
                return;
            }
        }
        job();
    }
}

} // namespace threads
