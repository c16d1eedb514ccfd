#pragma once
// The box's lock "on air": while it is held the door (Door.h) carries out no
// set and no reset, from any front (MQTT, the panel through it, Ember+), and
// answers each with who locked the box, since when and why. The window and
// the command line on the box's own host do not go through the agent and
// are not held back: they are the engineer at the box.
//
// For everyone else the lock is the retained tolvik/NAME/lock
// (LockDocument.h), which the agent publishes.
//
// Thread-safe: it may be asked from any thread.

#include "LockDocument.h"

#include <mutex>
#include <optional>

namespace agent {

class AgentLock {
public:
    AgentLock() = default;
    explicit AgentLock(std::optional<LockHolder> held) : m_held(std::move(held)) {}

    // Who holds the box now; nullopt while nobody does.
    std::optional<LockHolder> Held() const;
    // Takes the lock; false (and nothing changes) when it is held already.
    bool Take(LockHolder holder);
    // Releases it; false when it was not held.
    bool Release();

private:
    mutable std::mutex m_mutex;
    std::optional<LockHolder> m_held;
};

} // namespace agent
