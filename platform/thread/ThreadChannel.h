#pragma once
// Work handed from any thread to the thread that made the channel (a
// window's, the panel's): a worker never touches what that thread owns, it
// posts what should happen there. Jobs run in the order they were posted. The hand-over goes through a mutex of our own, so what a
// job carries is safely published to the window's thread; the queued call
// that wakes the window's thread carries nothing (a slot invoked by name, so
// not even the call itself is made by the posting thread's code).

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace threads {

class ThreadChannel final : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void()>;

    // Jobs run on the thread that makes the channel, while it lives.
    ThreadChannel() = default;
    ThreadChannel(const ThreadChannel&) = delete;
    ThreadChannel& operator=(const ThreadChannel&) = delete;

    // Queues `job`; dropped once the channel is closed.
    void Post(Job job);

    // Queues `job` and waits until it has run (the caller waits, as for a
    // modal message box). False when the channel was closed before the job
    // ran. Never call it on the receiver's thread.
    bool PostAndWait(Job job);

    // Drops the queued jobs, releases the threads waiting in PostAndWait and
    // refuses further jobs.
    void Close();

private slots:
    void RunJobs();

private:
    std::mutex m_mutex;
    std::condition_variable m_ran;
    std::deque<Job> m_jobs;
    bool m_wakePosted = false;
    bool m_closed = false;
};

} // namespace threads
