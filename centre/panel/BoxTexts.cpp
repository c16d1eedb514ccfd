#include "BoxTexts.h"

#include "SettingKeys.h"

#include <QJsonObject>

namespace panel {
namespace {

QString KeyName(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

const QList<BoxTextSource>& BoxTextSources() {
    namespace settings = centre::settings;
    static const QList<BoxTextSource> sources = {
        {QStringLiteral("host"), QStringLiteral("host"), {}},
        {QStringLiteral("model"), QStringLiteral("model"), {}},
        {QStringLiteral("edition"), QStringLiteral("edition"), {}},
        {QStringLiteral("variant"), QStringLiteral("variant"), {}},
        {QStringLiteral("input_format"), QStringLiteral("input_format"),
         KeyName(settings::kKeyInputFormat)},
        {QStringLiteral("input_color"), QStringLiteral("input_color"),
         KeyName(settings::kKeyInputColor)},
        {QStringLiteral("output_format"), {}, KeyName(settings::kKeyOutputFormat)},
        {QStringLiteral("firmware"), QStringLiteral("firmware_text"),
         KeyName(settings::kKeyFirmware)},
    };
    return sources;
}

QString BoxText(const BoxPicture& box, const BoxTextSource& source) {
    const QJsonValue value = box.info.value(source.infoField);
    if (value.isDouble()) {
        return QString::number(value.toDouble());
    }
    if (value.isString() && !value.toString().isEmpty()) {
        return value.toString();
    }
    return source.key.isEmpty() ? QString() : box.state.value(source.key);
}

QJsonArray BoxTextSourcesJson() {
    QJsonArray sources;
    for (const BoxTextSource& source : BoxTextSources()) {
        QJsonObject entry{{QStringLiteral("name"), source.name}};
        if (!source.infoField.isEmpty()) {
            entry.insert(QStringLiteral("info"), source.infoField);
        }
        if (!source.key.isEmpty()) {
            entry.insert(QStringLiteral("key"), source.key);
        }
        sources.append(entry);
    }
    return sources;
}

} // namespace panel
