#pragma once
// One change of a box's value, as the agent tells it on tolvik/NAME/changes
// (not retained), one JSON object per message:
//   {"time":"2026-12-16T19:04:05.123Z","key":"audio.mute","from":"OFF",
//    "to":"ON","by":"alice","via":"mqtt"}
// `time` is UTC with milliseconds; `from` and `to` are the page's texts;
// `by` names the operator when one is known (the MQTT 5 user property
// `actor` of the set), empty otherwise; `via` says how the change came: a
// set the agent carried out (`mqtt`) or a change found at the box that the
// agent did not make (`box`: the window, the command line, the box's own
// controls). A hardware reset is one record with the key `reset`.
//
// Every front end that changes a box (the agent, and any other way in to
// come) builds its records here, so that the panel reads one format.

#include "AgentBox.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

inline constexpr std::string_view kViaMqtt = "mqtt";
inline constexpr std::string_view kViaBox = "box";
inline constexpr std::string_view kResetKey = "reset";
// The MQTT 5 user property that names the operator of a set or command.
inline constexpr std::string_view kActorProperty = "actor";
inline constexpr std::size_t kMaxActorLength = 64;

struct ChangeRecord {
    std::string time; // RecordTime()
    std::string key;
    std::string from;
    std::string to;
    std::string by;
    std::string via;
};

// Who made a change, and how it came.
struct ChangeSource {
    std::string by;
    std::string via;
};

// "2026-12-16T19:04:05.123Z"
std::string RecordTime(std::chrono::system_clock::time_point when);

// The name an `actor` property may carry: printable ASCII, at most
// kMaxActorLength bytes, not blank. Anything else names nobody (empty): a
// sender's text is never passed on unbounded.
std::string ActorName(std::string_view raw);

// One record per key that had a value in `before` and has another one in
// `after`; a key that comes or goes with the box is no change.
std::vector<ChangeRecord> ChangesBetween(const KeyValues& before, const KeyValues& after,
                                         const ChangeSource& source, const std::string& time);

std::string ChangeRecordJson(const ChangeRecord& record);

} // namespace agent
