#include "AgentLock.h"

namespace agent {

std::optional<LockHolder> AgentLock::Held() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

bool AgentLock::Take(LockHolder holder) {
    std::lock_guard lock(m_mutex);
    if (m_held) {
        return false;
    }
    m_held = std::move(holder);
    return true;
}

bool AgentLock::Release() {
    std::lock_guard lock(m_mutex);
    const bool held = m_held.has_value();
    m_held.reset();
    return held;
}

} // namespace agent
