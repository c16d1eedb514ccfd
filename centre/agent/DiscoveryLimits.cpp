#include "DiscoveryLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace agent {

std::vector<KeyDescription> WithLimitsNow(std::vector<KeyDescription> keys,
                                          const std::string& keysJson) {
    const QJsonArray catalogue =
        QJsonDocument::fromJson(QByteArray::fromStdString(keysJson)).array();
    for (const QJsonValue value : catalogue) {
        const QJsonObject entry = value.toObject();
        if (!entry.contains(QStringLiteral("allowed_max"))) {
            continue;
        }
        const std::string name = entry.value(QStringLiteral("key")).toString().toStdString();
        for (KeyDescription& key : keys) {
            if (key.key == name && key.kind == KeyDescription::Kind::Number) {
                key.minimum = entry.value(QStringLiteral("allowed_min")).toInt(key.minimum);
                key.maximum = entry.value(QStringLiteral("allowed_max")).toInt(key.maximum);
            }
        }
    }
    return keys;
}

} // namespace agent
