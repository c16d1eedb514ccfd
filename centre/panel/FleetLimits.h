#pragma once
// What the panel keeps of what the broker carries, and of what the API
// brings in to be sent there. Any client of the broker may publish under
// tolvik/ (every agent host may), so each kind of message has a limit well
// above what a real agent sends, and a message over it is refused, not
// kept. A real agent sends: a status of at most 7 bytes; an info of some
// 400; a state value of at most some 40; a key catalogue of some 5 KiB
// for 27 keys; an error report of a few hundred bytes (it quotes at most
// 32 bytes of the payload and 96 of the topic, and lists what a key takes).

#include "ErrorReport.h"
#include "LockDocument.h"

#include <QtGlobal>

#include <algorithm>

namespace panel {

inline constexpr qsizetype kMaxStatusBytes = 32;
inline constexpr qsizetype kMaxInfoBytes = 8 * 1024;
inline constexpr qsizetype kMaxStateBytes = 1024;
inline constexpr qsizetype kMaxKeysBytes = 64 * 1024;
inline constexpr qsizetype kMaxErrorBytes = static_cast<qsizetype>(agent::kMaxErrorReport);
inline constexpr qsizetype kMaxPresetBytes = 16 * 1024;
// A lock document: no larger than an agent writes one.
inline constexpr qsizetype kMaxLockBytes = static_cast<qsizetype>(agent::kMaxLockDocument);
// The most keys a box's catalogue, its states, a preset or one request may
// name (a box has 27).
inline constexpr qsizetype kMaxKeysPerBox = 128;
// Errors of keys outside the box's catalogue (and of commands) kept per
// box; the newest are kept. Each catalogue key keeps its last one.
inline constexpr qsizetype kMaxUnknownKeyErrors = 8;
inline constexpr qsizetype kMaxPresets = 1000;
// The longest box, key or preset name taken (an agent's name has at most 64
// characters, a key's 64).
inline constexpr qsizetype kMaxNameLength = 128;
inline constexpr qsizetype kDefaultMaxBoxes = 10000;

// The largest payload any topic may carry: the broker connection hands on
// no more than one byte past it, so a huge payload is never copied whole.
inline constexpr qsizetype kMaxBrokerPayloadBytes =
    std::max({kMaxStatusBytes, kMaxInfoBytes, kMaxStateBytes, kMaxKeysBytes, kMaxErrorBytes,
              kMaxPresetBytes, kMaxLockBytes});

struct FleetLimits {
    qsizetype maxBoxes = kDefaultMaxBoxes;
};

} // namespace panel
