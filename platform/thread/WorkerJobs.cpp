/*
 * A closable first-in, first-out job queue: Post and Close change the deque and the flag under one
 * mutex, then signal the condition variable on which Next sleeps.
 */
#include "WorkerJobs.h"

namespace threads {

void WorkerJobs::Post(Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return;
        }
        m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
}

WorkerJobs::Job WorkerJobs::Next(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_closed || !m_jobs.empty(); };
    if (timeout) {
        m_ready.wait_for(lock, *timeout, ready);
    } else {
        m_ready.wait(lock, ready);
    }
    if (m_closed || m_jobs.empty()) {
        return {};
    }
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

void WorkerJobs::Close() {
    // Declared outside the locked block, so discarded jobs are destroyed after the mutex is
    // released and a destructor that calls back into the queue cannot deadlock.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_jobs);
    }
    m_ready.notify_all();
}

bool WorkerJobs::IsClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

} // namespace threads
