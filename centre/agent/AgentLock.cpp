#include "AgentLock.h"

#include "LockStateFile.h"

namespace agent {

AgentLock::AgentLock(std::filesystem::path stateFile, Log log)
    : m_stateFile(std::move(stateFile)), m_log(std::move(log)) {}

void AgentLock::Restore(const std::string& retainedDocument) {
    std::lock_guard lock(m_mutex);
    const LockState state = ReadLockState(m_stateFile);
    switch (state.kind) {
    case LockState::Kind::Kept:
        m_held = state.held;
        return;
    case LockState::Kind::Unreadable:
        if (m_log) {
            m_log("cannot read the state file " + m_stateFile.string() + " (" + state.problem +
                  "): the box counts as locked until someone unlocks it");
        }
        m_held =
            LockHolder{kUnknownLocker, "the agent's state file could not be read", LockTimeNow()};
        return;
    case LockState::Kind::Missing:
        m_held = LockFromDocument(retainedDocument);
        if (m_held && m_held->since.empty()) {
            m_held->since = LockTimeNow(); // an unreadable lock holds from now on
        }
        if (const auto problem = Save(m_held); !problem && m_log) {
            m_log("no state file yet: the lock as the broker kept it is kept in " +
                  m_stateFile.string() + " from now on");
        }
        return;
    }
}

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
    if (const auto problem = Save(m_held); problem && m_log) {
        m_log("the lock holds, but a restart of the agent before it is saved would forget it");
    }
    return true;
}

LockRelease AgentLock::Release() {
    std::lock_guard lock(m_mutex);
    if (!m_held) {
        return {false, "the box is not locked"};
    }
    if (const auto problem = Save(std::nullopt)) {
        return {false,
                "the box stays locked: the agent could not save its release (" + *problem + ")"};
    }
    m_held.reset();
    return {true, {}};
}

std::optional<std::string> AgentLock::Save(const std::optional<LockHolder>& held) const {
    auto problem = WriteLockState(m_stateFile, held);
    if (problem && m_log) {
        m_log("cannot save the lock in " + m_stateFile.string() + ": " + *problem);
    }
    return problem;
}

} // namespace agent
