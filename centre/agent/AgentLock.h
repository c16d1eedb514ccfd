#pragma once
// The box's lock "on air": while it is held the agent carries out no set
// and no reset, from any source (MQTT sets and commands, the panel through
// them, Ember+), and answers each with who locked the box, since when and
// why. The window and the command line on the box's own host do not go
// through the agent and are not held back: they are the engineer at the box.
//
// The lock lives in the agent's memory and, for everyone else, as the
// retained tolvik/NAME/lock ({"by","reason","since"}; empty when unlocked).
// A starting agent takes it back from there (NameClaim reads it), so a
// restart does not unlock a box that is on air.
//
// Thread-safe: the agent's thread takes and releases it, other sources of
// sets (the Ember+ provider) ask Refusal() from threads of their own.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace agent {

// The longest reason command/lock takes, in bytes.
inline constexpr std::size_t kMaxLockReason = 200;
// What the retained lock document may hold at most: by, reason and since,
// each bounded, escaped as JSON. Read with this bound at start.
inline constexpr std::size_t kMaxLockDocument = 1024;
// How the refusal of a set or a reset under the lock begins (RefusalText).
inline constexpr std::string_view kLockRefusalStart = "locked on air by ";
// `by` when the command named nobody (no MQTT 5 "actor").
inline constexpr const char* kUnnamedLocker = "an MQTT client";

struct LockHolder {
    std::string by;
    std::string reason;
    std::string since; // UTC, ISO 8601 to the second: "2026-12-17T21:40:05Z"

    bool operator==(const LockHolder&) const = default;
};

class AgentLock {
public:
    AgentLock() = default;
    explicit AgentLock(std::optional<LockHolder> held) : m_held(std::move(held)) {}

    // The one check every source calls before a set or a reset: nullopt
    // while unlocked, otherwise the refusal's text ("locked on air by ...
    // since ...: REASON").
    std::optional<std::string> Refusal() const;

    std::optional<LockHolder> Held() const;
    // Takes the lock; false (and nothing changes) when it is held already.
    bool Take(LockHolder holder);
    // Releases it; false when it was not held.
    bool Release();

    // The retained document of the lock topic: JSON, or empty when unlocked.
    std::string Document() const;

private:
    mutable std::mutex m_mutex;
    std::optional<LockHolder> m_held;
};

// The lock a retained document describes; nullopt for an empty one. A
// document that cannot be read (not JSON, cut, fields missing) counts as a
// lock whose holder is unknown: a box that may be on air stays locked
// until someone unlocks it (since: empty).
std::optional<LockHolder> LockFromDocument(const std::string& document);

// The text of `holder` for the refusal.
std::string RefusalText(const LockHolder& holder);

// Now, as LockHolder::since gives it.
std::string LockTimeNow();

} // namespace agent
