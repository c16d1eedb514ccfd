#include "PanelLock.h"

#include "AgentLock.h"
#include "AgentTopics.h"
#include "PayloadText.h"

#include <QJsonDocument>

namespace panel {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

HttpReply Conflict(const QString& reason) {
    return HttpReply::Json(
        QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), reason}}, 409);
}

// The reason of a lock request, or why it cannot be one (as `problem`).
QString ReasonOf(const QByteArray& body, QString& problem) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue reason = document.object().value(QStringLiteral("reason"));
    if (!document.isObject() || !reason.isString() || reason.toString().trimmed().isEmpty()) {
        problem = QStringLiteral("say why the box is locked: {\"reason\":\"...\"}");
        return {};
    }
    const QString text = reason.toString().trimmed();
    const std::string bytes = text.toStdString();
    if (bytes.size() > agent::kMaxLockReason) {
        problem =
            QStringLiteral("the reason may be at most %1 bytes long").arg(agent::kMaxLockReason);
    } else if (agent::HasControlCharacter(bytes)) {
        problem = QStringLiteral("the reason holds a control character");
    }
    return text;
}

} // namespace

QJsonObject LockFromPayload(const QByteArray& payload) {
    // A document larger than the agent would write cannot be the agent's.
    const auto holder = payload.size() > static_cast<qsizetype>(agent::kMaxLockDocument)
                            ? agent::LockFromDocument("{")
                            : agent::LockFromDocument(payload.toStdString());
    if (!holder) {
        return {};
    }
    return {{QStringLiteral("by"), Q(holder->by)},
            {QStringLiteral("reason"), Q(holder->reason)},
            {QStringLiteral("since"), Q(holder->since)}};
}

QString LockRefusal(const BoxPicture& box) {
    if (box.lock.isEmpty()) {
        return {};
    }
    return Q(
        agent::RefusalText({box.lock.value(QStringLiteral("by")).toString().toStdString(),
                            box.lock.value(QStringLiteral("reason")).toString().toStdString(),
                            box.lock.value(QStringLiteral("since")).toString().toStdString()}));
}

HttpReply LockBox(const Fleet& fleet, const Publisher& publish, const QString& name,
                  const QByteArray& body, const QString& actor) {
    const BoxPicture* box = fleet.Box(name);
    if (box == nullptr) {
        return HttpReply::Error(404, QStringLiteral("no such box"));
    }
    QString problem;
    const QString reason = ReasonOf(body, problem);
    if (!problem.isEmpty()) {
        return HttpReply::Error(400, problem);
    }
    if (!box->AgentUp()) {
        return Conflict(QStringLiteral("the box's agent is offline; nothing was sent"));
    }
    if (!box->lock.isEmpty()) {
        return Conflict(QStringLiteral("already ") + LockRefusal(*box));
    }
    if (!publish(CommandTopic(name, agent::kCommandLock), reason.toUtf8(), false, actor)) {
        return HttpReply::Error(503, QStringLiteral("the broker refused the command"));
    }
    return HttpReply::Json(QJsonObject{{QStringLiteral("ok"), true}}, 202);
}

HttpReply UnlockBox(const Fleet& fleet, const Publisher& publish, const QString& name,
                    const QString& actor) {
    const BoxPicture* box = fleet.Box(name);
    if (box == nullptr) {
        return HttpReply::Error(404, QStringLiteral("no such box"));
    }
    if (!box->AgentUp()) {
        return Conflict(QStringLiteral("the box's agent is offline; nothing was sent"));
    }
    if (box->lock.isEmpty()) {
        return Conflict(QStringLiteral("the box is not locked"));
    }
    if (!publish(CommandTopic(name, agent::kCommandUnlock), Word(agent::kPayloadUnlock).toUtf8(),
                 false, actor)) {
        return HttpReply::Error(503, QStringLiteral("the broker refused the command"));
    }
    return HttpReply::Json(QJsonObject{{QStringLiteral("ok"), true}}, 202);
}

} // namespace panel
