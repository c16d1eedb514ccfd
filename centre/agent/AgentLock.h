#pragma once
// The box's lock "on air": while it is held the door (Door.h) carries out no
// set and no reset, from any front (MQTT, the panel through it, Ember+), and
// answers each with who locked the box, since when and why. The window and
// the command line on the box's own host do not go through the agent and
// are not held back: they are the engineer at the box.
//
// The lock lives in the agent's memory, in the agent's own state file
// (LockStateFile.h) and, for everyone else, as the retained tolvik/NAME/lock
// (LockDocument.h), which the agent publishes. The state file is the truth
// at start: a box locked there stays locked whatever the broker's retained
// lock says, since anyone who may publish there (or a broker restarted
// without persistence) could clear it. Only an agent that has no state file
// yet (one that kept its lock on the broker alone) takes the retained lock,
// once, and keeps it in the file from then on.
//
// A file that cannot be written never unlocks the box by surprise: a take
// that cannot be saved still holds (the failure is logged; a restart before
// the next save would not know of it), and a release that cannot be saved
// is refused, so that memory, file and broker go on saying "locked" and the
// one who unlocked is told why, instead of a box that comes back locked
// after a restart nobody expected it from.
//
// Thread-safe. A take or a release holds the lock's mutex while the file is
// saved, so saves happen in the order of the changes.

#include "LockDocument.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace agent {

// How a release went.
struct LockRelease {
    bool released = false;
    // Not released: why, as the one who asked is told ("the box is not
    // locked", or the release that could not be saved).
    std::string refusal;
};

class AgentLock {
public:
    using Log = std::function<void(const std::string&)>;

    // Unlocked until Restore(); kept in `stateFile` from then on. `log`
    // (may be empty) hears what could not be read or saved.
    explicit AgentLock(std::filesystem::path stateFile, Log log = {});

    // At start, before any front asks: the lock as the state file has it.
    // Without a state file, the lock `retainedDocument` (the broker's
    // retained lock, LockFromDocument) describes, then saved to the file. An
    // unreadable file counts as a lock whose holder is unknown, held from now.
    void Restore(const std::string& retainedDocument);

    // Who holds the box now; nullopt while nobody does.
    std::optional<LockHolder> Held() const;
    // Takes the lock and saves it; false (and nothing changes) when it is
    // held already. Held from now even when it cannot be saved (logged).
    bool Take(LockHolder holder);
    // Releases it and saves that; refused when it was not held or when the
    // release cannot be saved (the lock then still holds).
    LockRelease Release();

private:
    // Saves `held`; why it could not (also logged), nullopt when saved.
    // Called with m_mutex held.
    std::optional<std::string> Save(const std::optional<LockHolder>& held) const;

    const std::filesystem::path m_stateFile;
    const Log m_log;
    mutable std::mutex m_mutex;
    std::optional<LockHolder> m_held;
};

} // namespace agent
