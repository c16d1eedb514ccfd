/*
 * Turns the lock's holder into its JSON document and back. HolderOfDocument is the strict reader;
 * LockFromDocument builds on it and treats what it cannot read as a lock.
 */
#include "LockDocument.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace agent {

std::string LockDocumentOf(const std::optional<LockHolder>& holder) {
    // No holder gives an empty payload, which as a retained message makes an MQTT broker drop the
    // one it kept.
    if (!holder) {
        return {};
    }
    const QJsonObject document{{QStringLiteral("by"), QString::fromStdString(holder->by)},
                               {QStringLiteral("reason"), QString::fromStdString(holder->reason)},
                               {QStringLiteral("since"), QString::fromStdString(holder->since)}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<LockHolder> HolderOfDocument(const std::string& document) {
    if (document.size() > kMaxLockDocument) {
        return std::nullopt;
    }
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(document));
    const QJsonObject object = json.object();
    const QJsonValue by = object.value(QStringLiteral("by"));
    const QJsonValue reason = object.value(QStringLiteral("reason"));
    const QJsonValue since = object.value(QStringLiteral("since"));
    // All three fields must be text, but may be empty: a since of "" is accepted.
    if (!json.isObject() || !by.isString() || !reason.isString() || !since.isString()) {
        return std::nullopt;
    }
    return LockHolder{by.toString().toStdString(), reason.toString().toStdString(),
                      since.toString().toStdString()};
}

std::optional<LockHolder> LockFromDocument(const std::string& document) {
    // Must come before the parse: empty text is no JSON either and would otherwise count as a lock
    // by an unknown holder.
    if (document.empty()) {
        return std::nullopt;
    }
    if (auto holder = HolderOfDocument(document)) {
        return holder;
    }
    return LockHolder{kUnknownLocker, "the lock kept on the broker could not be read", ""};
}

std::string LockTimeNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

} // namespace agent
