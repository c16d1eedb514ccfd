#include "Sessions.h"

#include "Secrets.h"

namespace operators {

Sessions::Sessions(std::chrono::seconds idle, SteadyClock clock)
    : m_idle(idle),
      m_clock(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {}

QByteArray Sessions::Open(const Operator& who) {
    DropExpired();
    if (m_sessions.size() >= kMaxSessions) {
        auto oldest = m_sessions.begin();
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if (it->lastUsed < oldest->lastUsed) {
                oldest = it;
            }
        }
        m_sessions.erase(oldest);
    }
    const QByteArray id = RandomSecret();
    m_sessions.insert(SecretDigest(id), Session{who, m_clock()});
    return id;
}

std::optional<Operator> Sessions::Use(const QByteArray& id) {
    if (id.isEmpty()) {
        return std::nullopt;
    }
    const auto it = m_sessions.find(SecretDigest(id));
    if (it == m_sessions.end()) {
        return std::nullopt;
    }
    const auto now = m_clock();
    if (now - it->lastUsed >= m_idle) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->lastUsed = now;
    return it->who;
}

void Sessions::Close(const QByteArray& id) {
    m_sessions.remove(SecretDigest(id));
}

void Sessions::DropExpired() {
    const auto now = m_clock();
    m_sessions.removeIf([&](const auto& item) { return now - item.value().lastUsed >= m_idle; });
}

} // namespace operators
