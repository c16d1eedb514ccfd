#pragma once
// The change records agents publish on tolvik/NAME/changes (the agent's
// ChangeRecord.h tells the format), read back by the panel. What came from
// the network is bounded here before anything keeps it: a record whose
// fields are not all texts of their bounded lengths, or whose key is no
// key's name, is ignored.

#include <QByteArray>
#include <QString>

#include <optional>

namespace panel {

inline constexpr qsizetype kMaxChangeBytes = 4096;
inline constexpr qsizetype kMaxChangeValue = 256;
inline constexpr qsizetype kMaxChangeActor = 64;

struct BoxChange {
    qint64 time = 0; // ms since the epoch, UTC
    QString key;
    QString from;
    QString to;
    QString by;
    QString via;
};

// `receivedAt` stands in for a time that is missing or not ISO 8601.
std::optional<BoxChange> ParseChange(const QByteArray& payload, qint64 receivedAt);

// The ISO 8601 text of the change records (UTC, milliseconds).
QString IsoTime(qint64 ms);
// An ISO 8601 date and time (a zone or Z; none: UTC) in ms; nullopt when it is not one.
std::optional<qint64> ParseIsoTime(const QString& text);

} // namespace panel
