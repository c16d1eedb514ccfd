#pragma once
// Password checks off the panel's thread. One check (Argon2id) takes some
// 0.5 s and 64 MiB, and the panel's one thread also serves the page, the
// API, the live events and the broker: so the checks run one at a time on a
// thread of their own, at most kMaxWaitingChecks wait behind the one
// running, and each answer comes back to the thread that made the checks
// (ThreadChannel.h). More at once are turned away, which bounds both the
// memory and how long a login may wait.

#include "OperatorBook.h"

#include "ThreadChannel.h"
#include "WorkerJobs.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <thread>

namespace panel {

inline constexpr int kMaxWaitingChecks = 8;

class PasswordChecks {
public:
    PasswordChecks();
    // Waits for the check running; the answers not yet delivered are dropped.
    ~PasswordChecks();
    PasswordChecks(const PasswordChecks&) = delete;
    PasswordChecks& operator=(const PasswordChecks&) = delete;

    // Checks `password` against `check`, then calls `done` with the answer
    // on the thread that made these checks, through its event loop. False
    // (and `done` is never called) when kMaxWaitingChecks wait already.
    bool Check(operators::LoginCheck check, QByteArray password,
               std::function<void(bool matches)> done);
    // Whether kMaxWaitingChecks wait already, so that Check would refuse.
    bool Full() const { return m_taken.load() > kMaxWaitingChecks; }

private:
    threads::ThreadChannel m_answers;
    threads::WorkerJobs m_jobs;
    // The checks waiting or running.
    std::atomic<int> m_taken{0};
    std::thread m_worker; // last: it runs on the others
};

} // namespace panel
