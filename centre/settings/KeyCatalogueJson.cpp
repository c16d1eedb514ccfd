#include "KeyCatalogueJson.h"

#include <QJsonDocument>

namespace centre::settings {

namespace {

QString KindName(KeyKind kind) {
    switch (kind) {
    case KeyKind::Option:
        return QStringLiteral("option");
    case KeyKind::Number:
        return QStringLiteral("number");
    case KeyKind::Text:
        break;
    }
    return QStringLiteral("text");
}

} // namespace

QJsonObject KeyJson(const KeyInfo& key, const KeyAllowed* now) {
    QJsonObject object;
    object.insert(QStringLiteral("key"), QString::fromStdString(key.name));
    object.insert(QStringLiteral("page"), QString::fromLatin1(PageName(key.page)));
    object.insert(QStringLiteral("caption"), key.caption);
    object.insert(QStringLiteral("kind"), KindName(key.kind));
    object.insert(QStringLiteral("read_only"), !key.writable);
    if (key.kind == KeyKind::Option) {
        QJsonArray options;
        for (const KeyChoice& choice : key.choices) {
            options.append(QJsonObject{{QStringLiteral("text"), choice.text},
                                       {QStringLiteral("code"), choice.code},
                                       {QStringLiteral("settable"), key.Settable(choice.code)}});
        }
        object.insert(QStringLiteral("options"), options);
        if (now != nullptr) {
            QJsonArray allowed;
            for (std::uint8_t code : now->codes) {
                allowed.append(code);
            }
            object.insert(QStringLiteral("allowed"), allowed);
        }
    } else if (key.kind == KeyKind::Number) {
        object.insert(QStringLiteral("min"), key.minimum);
        object.insert(QStringLiteral("max"), key.maximum);
        if (now != nullptr) {
            object.insert(QStringLiteral("allowed_min"), now->minimum);
            object.insert(QStringLiteral("allowed_max"), now->maximum);
        }
    }
    return object;
}

QJsonArray KeysJson(const std::vector<KeyAllowed>& now) {
    QJsonArray keys;
    for (const KeyInfo& key : Keys()) {
        keys.append(KeyJson(key, AllowedOf(key, now)));
    }
    return keys;
}

std::string KeysDocument(const std::vector<KeyAllowed>& now) {
    return QJsonDocument(KeysJson(now)).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace centre::settings
