#pragma once
// The sessions of operators logged in to the panel's page. A session id is
// 32 random bytes (the cookie's value); only its digest is kept, so the
// look-up of a guessed id tells nothing by its time. A session ends at
// logout, or when it has not been used for the idle time. The clock comes
// from outside, so a test moves time on without waiting.

#include "OperatorBook.h"

#include <QByteArray>
#include <QHash>

#include <chrono>
#include <functional>
#include <optional>

namespace operators {

inline constexpr std::chrono::hours kSessionIdle{8};
inline constexpr qsizetype kMaxSessions = 4096;

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

class Sessions {
public:
    explicit Sessions(std::chrono::seconds idle = kSessionIdle, SteadyClock clock = {});

    // A new session for `who`; its id. With kMaxSessions open, the one
    // unused for longest ends.
    QByteArray Open(const Operator& who);
    // Who the session `id` belongs to, and it counts as used now; nothing
    // when there is no such session or it expired.
    std::optional<Operator> Use(const QByteArray& id);
    void Close(const QByteArray& id);

    qsizetype Count() const { return m_sessions.size(); }

private:
    struct Session {
        Operator who;
        std::chrono::steady_clock::time_point lastUsed;
    };
    void DropExpired();

    std::chrono::seconds m_idle;
    SteadyClock m_clock;
    QHash<QByteArray, Session> m_sessions; // by the id's digest
};

} // namespace operators
