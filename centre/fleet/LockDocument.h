#pragma once
// The box's lock "on air" as the fleet tells it: the retained
// tolvik/NAME/lock holds {"by","reason","since"} while the box is locked and
// is empty otherwise. The agent writes it; the panel, Ember+ and the agent
// at its start read it here, with one bound.

#include <cstddef>
#include <optional>
#include <string>

namespace agent {

// The longest reason a lock takes, in bytes.
inline constexpr std::size_t kMaxLockReason = 200;
// What a lock document may hold at most: by, reason and since, each
// bounded, escaped as JSON. A longer one cannot be the agent's.
inline constexpr std::size_t kMaxLockDocument = 1024;
// `by` when the request named nobody (no MQTT 5 "actor").
inline constexpr const char* kUnnamedLocker = "an MQTT client";
// `by` of a lock whose record could not be read.
inline constexpr const char* kUnknownLocker = "(unknown)";
// The reason a lock control's one-word command (LOCK, an on-air button) gives.
inline constexpr const char* kOnAirReason = "On air";

struct LockHolder {
    std::string by;
    std::string reason;
    std::string since; // UTC, ISO 8601 to the second: "2026-12-17T21:40:05Z"

    bool operator==(const LockHolder&) const = default;
};

// The document of `holder`; empty for none.
std::string LockDocumentOf(const std::optional<LockHolder>& holder);

// The holder a document names; nullopt when it names none (not JSON, cut,
// over kMaxLockDocument, fields missing).
std::optional<LockHolder> HolderOfDocument(const std::string& document);

// The lock a document describes; nullopt for an empty one. A document that
// cannot be read (not JSON, cut, over kMaxLockDocument, fields missing)
// counts as a lock whose holder is unknown: a box that may be on air stays
// locked until someone unlocks it (since: empty).
std::optional<LockHolder> LockFromDocument(const std::string& document);

// Now, as LockHolder::since gives it.
std::string LockTimeNow();

} // namespace agent
