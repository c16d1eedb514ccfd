#pragma once
// Password checks off the panel's thread. One check (Argon2id) takes some
// 0.5 s and 64 MiB, and the panel's one thread also serves the page, the
// API, the live events and the broker: so the checks run one at a time on a
// thread of their own, at most kMaxWaitingChecks wait behind the one
// running, and each answer comes back through the event loop of the object
// that asked. More at once are turned away, which bounds both the memory
// and how long a login may wait.

#include "OperatorBook.h"

#include <QByteArray>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>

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
    // on the thread of `context`, which must outlive these checks (it owns
    // them). False (and `done` is never called) when kMaxWaitingChecks wait
    // already.
    bool Check(operators::LoginCheck check, QByteArray password, QObject* context,
               std::function<void(bool matches)> done);

private:
    QThreadPool m_pool;
    // The checks waiting or running.
    std::atomic<int> m_taken{0};
};

} // namespace panel
