#pragma once
// The fleet as the HTTP API gives it out, and as the page's live events
// carry it:
//   {"name":..., "status":..., "info":{...}, "state":{"KEY":"text",...},
//    "errors":{"KEY":{"error":...,"payload":...},...},
//    "changed":{"KEY":{"by":...,"via":...,"time":...},...},
//    "lock":{"by":...,"reason":...,"since":...} or null}
// and, for one box alone, its key catalogue as "keys":[...]. While the
// broker is lost, "status" is "unknown", "last_status" the status the box
// had and "broker_lost_at" when the broker was lost (ISO 8601, UTC).

#include "Fleet.h"

#include <QJsonArray>
#include <QJsonObject>

namespace panel {

QJsonObject BoxSummaryJson(const QString& name, const BoxPicture& box);
QJsonObject BoxDetailJson(const QString& name, const BoxPicture& box);
QJsonArray BoxListJson(const Fleet& fleet);
// {"name":..., "values":{"KEY":"VALUE",...}}
QJsonObject PresetJson(const QString& name, const QJsonObject& values);
// [{"name":..., "values":{...}}, ...]
QJsonArray PresetListJson(const Fleet& fleet);

} // namespace panel
