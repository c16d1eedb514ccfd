#include "Drift.h"

namespace panel {
namespace {

// The option's text that `value` names by its code in the box's catalogue;
// `value` itself when it is no code of that key.
QString AsOptionText(const QJsonArray& keys, const QString& key, const QString& value) {
    bool isNumber = false;
    const int code = value.trimmed().toInt(&isNumber);
    if (!isNumber) {
        return value;
    }
    for (const QJsonValue& entry : keys) {
        const QJsonObject description = entry.toObject();
        if (description.value(QStringLiteral("key")).toString() != key ||
            description.value(QStringLiteral("kind")).toString() != QLatin1String("option")) {
            continue;
        }
        for (const QJsonValue& option : description.value(QStringLiteral("options")).toArray()) {
            if (option.toObject().value(QStringLiteral("code")).toInt(-1) == code) {
                return option.toObject().value(QStringLiteral("text")).toString();
            }
        }
    }
    return value;
}

bool SameValue(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

QList<KeyDrift> DriftOf(const BoxPicture& box, const QJsonObject& preset) {
    QList<KeyDrift> differs;
    for (auto it = preset.begin(); it != preset.end(); ++it) {
        const QString wanted = it.value().toString();
        const auto held = box.state.find(it.key());
        if (held == box.state.end()) {
            differs.append({it.key(), wanted, {}});
        } else if (!SameValue(AsOptionText(box.keys, it.key(), wanted), held.value())) {
            differs.append({it.key(), wanted, held.value()});
        }
    }
    return differs;
}

QJsonArray DriftJson(const Fleet& fleet, const QJsonObject& preset) {
    QJsonArray boxes;
    for (auto it = fleet.Boxes().begin(); it != fleet.Boxes().end(); ++it) {
        QJsonArray differs;
        for (const KeyDrift& drift : DriftOf(it.value(), preset)) {
            differs.append(QJsonObject{{QStringLiteral("key"), drift.key},
                                       {QStringLiteral("preset"), drift.preset},
                                       {QStringLiteral("box"), drift.box}});
        }
        boxes.append(
            QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("differs"), differs}});
    }
    return boxes;
}

} // namespace panel
