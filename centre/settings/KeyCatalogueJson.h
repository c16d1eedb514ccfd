#pragma once
// The key catalogue as JSON, for scripts and control panels (`tessivar keys
// --json`, the agent's `keys` topic): one object per key, snake_case field
// names.
//
//   {"key":"video.output-format","page":"video","caption":"Output Format",
//    "kind":"option","read_only":false,
//    "options":[{"text":"1920x1080 60.00p","code":1,"settable":true},...],
//    "allowed":[1,2,...]}
//   {"key":"genlock.horizontal-delay",...,"kind":"number","read_only":false,
//    "min":0,"max":65535,"allowed_min":0,"allowed_max":2200}
//   {"key":"info.firmware",...,"kind":"text","read_only":true}
//
// "allowed" (an option's codes a set takes now) and "allowed_min" /
// "allowed_max" are there only with a box; "settable":false marks a value
// the page shows but a set never takes.
//
// Inside the program the catalogue goes as its records (SettingKeys.h,
// KeyAllowed.h); this JSON is made only where it leaves the program.

#include "KeyAllowed.h"

#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace centre::settings {

// One key; `now` (what the box allows now) may be nullptr.
QJsonObject KeyJson(const KeyInfo& key, const KeyAllowed* now);

// Every key in catalogue order; `now` from BoxSession::AllowedNow(), or
// empty without a box.
QJsonArray KeysJson(const std::vector<KeyAllowed>& now);

// The same as one compact JSON document: the agent's `keys` topic.
std::string KeysDocument(const std::vector<KeyAllowed>& now);

} // namespace centre::settings
