#pragma once
// Jobs handed to a worker thread, in order (the updater window's clicks and
// plug notices, the panel's password checks), through a mutex of our own.
// The worker waits for them, with a time-out or without; it never polls.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace threads {

class WorkerJobs {
public:
    using Job = std::function<void()>;

    // Queues `job`; dropped once closed.
    void Post(Job job);

    // The next job, waiting for one at most `timeout` (without a time-out:
    // until one comes). Empty when the time passed or the queue was closed.
    Job Next(std::optional<std::chrono::milliseconds> timeout);

    // Wakes the worker and refuses further jobs.
    void Close();
    bool IsClosed() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    bool m_closed = false;
};

} // namespace threads
