#pragma once
// What the door did, as the agent tells it on tolvik/NAME/changes (not
// retained), one JSON object per message. A change of a value:
//   {"time":"2026-12-16T19:04:05.123Z","key":"audio.mute","from":"OFF",
//    "to":"ON","by":"alice","via":"mqtt"}
// and a refused request, with the door's reason word (Door.h):
//   {"time":...,"key":"audio.mute","from":"OFF","to":"LOUD","by":"alice",
//    "via":"ember","refused":"invalid"}
// `time` is UTC with milliseconds; `from` and `to` are the page's texts (a
// refusal's `to` is the value asked); `by` names the operator when one is
// known, empty otherwise; `via` says how the request came (Door.h). The
// key of a hardware reset is `reset`; a lock's is `lock` (`to`: its
// reason), an unlock's `unlock` (`from`: the reason it ends).
//
// The agent writes records here and the panel reads them here, with the
// same bounds.

#include "Door.h"
#include "KeyValues.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

inline constexpr std::string_view kResetKey = "reset";
inline constexpr std::string_view kLockKey = "lock";
inline constexpr std::string_view kUnlockKey = "unlock";

// What a record may hold: the whole message, a value, a `by`, a `via`.
inline constexpr std::size_t kMaxRecordBytes = 4096;
inline constexpr std::size_t kMaxRecordValue = 256;
inline constexpr std::size_t kMaxRecordActor = 64;
inline constexpr std::size_t kMaxRecordVia = 16;
inline constexpr std::size_t kMaxRecordTime = 40;

struct ChangeRecord {
    std::string time; // RecordTime()
    std::string key;
    std::string from;
    std::string to;
    std::string by;
    std::string via;
    Reason refused = Reason::Done; // Done: a change

    bool operator==(const ChangeRecord&) const = default;
};

// "2026-12-16T19:04:05.123Z"
std::string RecordTime(std::chrono::system_clock::time_point when);

// One record per key that had a value in `before` and has another one in
// `after`; a key that comes or goes with the box is no change.
std::vector<ChangeRecord> ChangesBetween(const KeyValues& before, const KeyValues& after,
                                         const RequestSource& source, const std::string& time);

std::string ChangeRecordJson(const ChangeRecord& record);

// A record read back; nullopt when it is not one: not a JSON object, over
// a bound, a field that is not printable text, a key that is no key's
// name, no `via`, a `refused` that is no reason word. A missing field is
// empty; the time is not checked here.
std::optional<ChangeRecord> ReadChangeRecord(std::string_view payload);

} // namespace agent
