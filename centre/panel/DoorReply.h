#pragma once
// The door's outcome as the panel's API answers it. A request the panel
// hands to a box's agent (a set of one or more keys, a reset, a lock, an
// unlock) is answered once the agent answered, with one HTTP status for the
// request and, for a set, each key's outcome:
//
//   200  done
//   422  the request cannot be carried out as written: `invalid` (an unknown
//        key, a value the key never takes, no reason), `read-only`
//   409  not with the box as it is now: `locked`, `no-box`, `not-allowed`,
//        `box-error`, and the panel's own `offline` (the agent is gone;
//        nothing was sent)
//   504  `timeout`: the agent did not answer in time
//
// The body is {"ok":BOOL,"reason":WORD,"error":TEXT} for a command, and for
// a set {"KEY":{"ok":true,"state":TEXT} | {"ok":false,"reason":WORD,
// "error":TEXT},...}. Programs compare the reason word, never the text.

#include "HttpReply.h"
#include "PendingSets.h"

namespace panel {

// The status of one outcome, and of a set whose keys ended as `results`
// (the first key refused decides it).
int StatusOf(const SetResult& result);
int StatusOf(const SetResults& results);

QJsonObject ResultJson(const SetResult& result);

} // namespace panel
