#include "IsoTime.h"

#include <QDateTime>

namespace panel {

QString IsoTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

std::optional<qint64> ParseIsoTime(const QString& text) {
    if (text.isEmpty() || text.size() > 40) {
        return std::nullopt;
    }
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        time = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!time.isValid()) {
        return std::nullopt;
    }
    // A time without a zone is UTC, as every time the panel gives.
    if (time.timeSpec() == Qt::LocalTime) {
        time.setTimeSpec(Qt::UTC);
    }
    return time.toMSecsSinceEpoch();
}

} // namespace panel
