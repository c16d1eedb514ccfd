#include "AgentLock.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace agent {

std::optional<std::string> AgentLock::Refusal() const {
    std::lock_guard lock(m_mutex);
    if (!m_held) {
        return std::nullopt;
    }
    return RefusalText(*m_held);
}

std::optional<LockHolder> AgentLock::Held() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

bool AgentLock::Take(LockHolder holder) {
    std::lock_guard lock(m_mutex);
    if (m_held) {
        return false;
    }
    m_held = std::move(holder);
    return true;
}

bool AgentLock::Release() {
    std::lock_guard lock(m_mutex);
    const bool held = m_held.has_value();
    m_held.reset();
    return held;
}

std::string AgentLock::Document() const {
    std::lock_guard lock(m_mutex);
    if (!m_held) {
        return {};
    }
    const QJsonObject document{{QStringLiteral("by"), QString::fromStdString(m_held->by)},
                               {QStringLiteral("reason"), QString::fromStdString(m_held->reason)},
                               {QStringLiteral("since"), QString::fromStdString(m_held->since)}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<LockHolder> LockFromDocument(const std::string& document) {
    if (document.empty()) {
        return std::nullopt;
    }
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(document));
    const QJsonObject object = json.object();
    const QJsonValue by = object.value(QStringLiteral("by"));
    const QJsonValue reason = object.value(QStringLiteral("reason"));
    const QJsonValue since = object.value(QStringLiteral("since"));
    if (!json.isObject() || !by.isString() || !reason.isString() || !since.isString()) {
        return LockHolder{"(unknown)", "the lock kept on the broker could not be read", ""};
    }
    return LockHolder{by.toString().toStdString(), reason.toString().toStdString(),
                      since.toString().toStdString()};
}

std::string RefusalText(const LockHolder& holder) {
    std::string text = std::string(kLockRefusalStart) + holder.by;
    if (!holder.since.empty()) {
        text += " since " + holder.since;
    }
    return text + ": " + holder.reason;
}

std::string LockTimeNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

} // namespace agent
