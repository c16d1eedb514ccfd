#include "PanelLock.h"

#include "LockDocument.h"

#include <QJsonDocument>

namespace panel {

QJsonObject LockFromPayload(const QByteArray& payload) {
    const auto holder = agent::LockFromDocument(payload.toStdString());
    if (!holder) {
        return {};
    }
    return {{QStringLiteral("by"), QString::fromStdString(holder->by)},
            {QStringLiteral("reason"), QString::fromStdString(holder->reason)},
            {QStringLiteral("since"), QString::fromStdString(holder->since)}};
}

QString LockReasonOf(const QByteArray& body, QString& problem) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue reason = document.object().value(QStringLiteral("reason"));
    if (!document.isObject() || !reason.isString() || reason.toString().trimmed().isEmpty()) {
        problem = QStringLiteral("say why the box is locked: {\"reason\":\"...\"}");
        return {};
    }
    return reason.toString().trimmed();
}

} // namespace panel
