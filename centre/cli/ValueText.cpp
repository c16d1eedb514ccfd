#include "ValueText.h"

#include <QJsonDocument>

namespace centre::cli {

namespace {

bool IsOption(const settings::KeyValue& value) {
    const settings::KeyInfo* key = settings::FindKey(value.key);
    return key != nullptr && key->kind == settings::KeyKind::Option;
}

} // namespace

QString PlainValue(const settings::KeyValue& value) {
    QString line = QString::fromStdString(value.key) + QStringLiteral(" = ") + value.text;
    if (value.code && IsOption(value)) {
        line += QStringLiteral(" (%1)").arg(*value.code);
    }
    return line;
}

QJsonObject JsonValue(const settings::KeyValue& value) {
    QJsonObject object{{QStringLiteral("key"), QString::fromStdString(value.key)},
                       {QStringLiteral("text"), value.text}};
    if (value.code) {
        object.insert(QStringLiteral("code"), *value.code);
    }
    return object;
}

QString JsonLine(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace centre::cli
