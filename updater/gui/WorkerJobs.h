#pragma once
// The jobs the window hands to its worker thread, in order: a click on
// Connect, Start, Open File or "Save", a plug notice, an activation. The
// worker waits for them with a time-out while it still searches for the
// device, without one afterwards; it never polls.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace updater::gui {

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

} // namespace updater::gui
