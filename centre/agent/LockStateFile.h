#pragma once
// The agent's own record of the box's lock, in its state folder: one file
// per NAME ("NAME.json"), so that a restarted agent knows whether the box is
// on air without asking the broker, whose retained lock may have been
// cleared or lost. The file holds {"lock": {"by","reason","since"}} while
// the box is locked and {"lock": null} once it was unlocked; it is replaced
// atomically (written beside, synced, renamed), so a crash leaves the old
// record or the new one, never a mix.

#include "AgentLock.h"

#include <filesystem>
#include <optional>
#include <string>

namespace agent {

// A state file longer than this is not one the agent wrote.
inline constexpr std::size_t kMaxLockStateFile = 4096;

struct LockState {
    enum class Kind {
        Missing,    // no file yet: the agent has never kept the lock here
        Kept,       // `held` is what the file says (nullopt: unlocked)
        Unreadable, // the file exists but cannot be read or is not the agent's
    };
    Kind kind = Kind::Missing;
    std::optional<LockHolder> held;
    // Unreadable: why, for the log.
    std::string problem;
};

// The state file of the agent serving `name` in `folder`.
std::filesystem::path LockStateFileIn(const std::filesystem::path& folder, const std::string& name);

LockState ReadLockState(const std::filesystem::path& file);

// Writes `held` (nullopt: unlocked); the error's text, nullopt when saved.
std::optional<std::string> WriteLockState(const std::filesystem::path& file,
                                          const std::optional<LockHolder>& held);

} // namespace agent
