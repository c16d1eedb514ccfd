#pragma once
// Times as the fleet's records and the panel's answers give them: ISO 8601,
// UTC, with milliseconds.

#include <QString>

#include <optional>

namespace panel {

// The ISO 8601 text of `ms` since the epoch (UTC, milliseconds).
QString IsoTime(qint64 ms);
// An ISO 8601 date and time (a zone or Z; none: UTC) in ms; nullopt when it is not one.
std::optional<qint64> ParseIsoTime(const QString& text);

} // namespace panel
