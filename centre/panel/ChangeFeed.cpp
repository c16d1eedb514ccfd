#include "ChangeFeed.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace panel {
namespace {

bool IsPrintable(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return false;
        }
    }
    return true;
}

} // namespace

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

std::optional<BoxChange> ParseChange(const QByteArray& payload, qint64 receivedAt) {
    static const QRegularExpression keyName(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    if (payload.size() > kMaxChangeBytes) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject record = document.object();
    const auto text = [&record](const char* field, qsizetype limit) -> std::optional<QString> {
        const QJsonValue value = record.value(QLatin1String(field));
        if (value.isUndefined()) {
            return QString();
        }
        if (!value.isString() || value.toString().size() > limit ||
            !IsPrintable(value.toString())) {
            return std::nullopt;
        }
        return value.toString();
    };
    const auto key = text("key", 64);
    const auto from = text("from", kMaxChangeValue);
    const auto to = text("to", kMaxChangeValue);
    const auto by = text("by", kMaxChangeActor);
    const auto via = text("via", 16);
    const auto time = text("time", 40);
    if (!key || !from || !to || !by || !via || !time || !keyName.match(*key).hasMatch() ||
        via->isEmpty()) {
        return std::nullopt;
    }
    return BoxChange{ParseIsoTime(*time).value_or(receivedAt), *key, *from, *to, *by, *via};
}

} // namespace panel
