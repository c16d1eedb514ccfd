#include "AgentLock.h"

#include "LockStateFile.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace agent {

AgentLock::AgentLock(std::filesystem::path stateFile, Log log)
    : m_stateFile(std::move(stateFile)), m_log(std::move(log)) {}

void AgentLock::Restore(const std::string& retainedDocument) {
    std::lock_guard lock(m_mutex);
    const LockState state = ReadLockState(m_stateFile);
    switch (state.kind) {
    case LockState::Kind::Kept:
        m_held = state.held;
        return;
    case LockState::Kind::Unreadable:
        if (m_log) {
            m_log("cannot read the state file " + m_stateFile.string() + " (" + state.problem +
                  "): the box counts as locked until someone unlocks it");
        }
        m_held =
            LockHolder{kUnknownLocker, "the agent's state file could not be read", LockTimeNow()};
        return;
    case LockState::Kind::Missing:
        m_held = LockFromDocument(retainedDocument);
        if (m_held && m_held->since.empty()) {
            m_held->since = LockTimeNow(); // an unreadable lock holds from now on
        }
        if (const auto problem = Save(m_held); !problem && m_log) {
            m_log("no state file yet: the lock as the broker kept it is kept in " +
                  m_stateFile.string() + " from now on");
        }
        return;
    }
}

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
    if (const auto problem = Save(m_held); problem && m_log) {
        m_log("the lock holds, but a restart of the agent before it is saved would forget it");
    }
    return true;
}

LockRelease AgentLock::Release() {
    std::lock_guard lock(m_mutex);
    if (!m_held) {
        return {false, "the box is not locked"};
    }
    if (const auto problem = Save(std::nullopt)) {
        return {false,
                "the box stays locked: the agent could not save its release (" + *problem + ")"};
    }
    m_held.reset();
    return {true, {}};
}

std::optional<std::string> AgentLock::Save(const std::optional<LockHolder>& held) const {
    auto problem = WriteLockState(m_stateFile, held);
    if (problem && m_log) {
        m_log("cannot save the lock in " + m_stateFile.string() + ": " + *problem);
    }
    return problem;
}

std::string AgentLock::Document() const {
    std::lock_guard lock(m_mutex);
    return m_held ? LockDocumentOf(*m_held) : std::string();
}

std::string LockDocumentOf(const LockHolder& holder) {
    const QJsonObject document{{QStringLiteral("by"), QString::fromStdString(holder.by)},
                               {QStringLiteral("reason"), QString::fromStdString(holder.reason)},
                               {QStringLiteral("since"), QString::fromStdString(holder.since)}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<LockHolder> HolderOfDocument(const std::string& document) {
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(document));
    const QJsonObject object = json.object();
    const QJsonValue by = object.value(QStringLiteral("by"));
    const QJsonValue reason = object.value(QStringLiteral("reason"));
    const QJsonValue since = object.value(QStringLiteral("since"));
    if (!json.isObject() || !by.isString() || !reason.isString() || !since.isString()) {
        return std::nullopt;
    }
    return LockHolder{by.toString().toStdString(), reason.toString().toStdString(),
                      since.toString().toStdString()};
}

std::optional<LockHolder> LockFromDocument(const std::string& document) {
    if (document.empty()) {
        return std::nullopt;
    }
    if (auto holder = HolderOfDocument(document)) {
        return holder;
    }
    return LockHolder{kUnknownLocker, "the lock kept on the broker could not be read", ""};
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
