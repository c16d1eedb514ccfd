#include "RequestBounds.h"

#include <QJsonDocument>

namespace panel {
namespace {

std::optional<InputRefusal> KeysRefusal(const QJsonObject& values) {
    if (values.size() > kMaxKeysPerBox) {
        return InputRefusal{
            Refusal::ApiTooManyKeys, 413,
            QStringLiteral("%1 keys: a box has at most %2").arg(values.size()).arg(kMaxKeysPerBox)};
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().toString().toUtf8().size() > kMaxStateBytes) {
            return InputRefusal{Refusal::ApiValueSize, 413,
                                QStringLiteral("the value of %1 is longer than the %2 bytes a "
                                               "setting may hold")
                                    .arg(it.key())
                                    .arg(kMaxStateBytes)};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<InputRefusal> SettingsRefusal(const QJsonObject& values) {
    return KeysRefusal(values);
}

std::optional<InputRefusal> PresetRefusal(const Fleet& fleet, const QString& name,
                                          const QJsonObject& values) {
    if (const auto refused = KeysRefusal(values)) {
        return refused;
    }
    const qsizetype size = QJsonDocument(values).toJson(QJsonDocument::Compact).size();
    if (size > kMaxPresetBytes) {
        return InputRefusal{Refusal::ApiPresetSize, 413,
                            QStringLiteral("the preset takes %1 bytes, over the %2 a preset may "
                                           "hold")
                                .arg(size)
                                .arg(kMaxPresetBytes)};
    }
    if (fleet.Preset(name) == nullptr && fleet.Presets().size() >= kMaxPresets) {
        return InputRefusal{Refusal::ApiTooManyPresets, 409,
                            QStringLiteral("the panel keeps at most %1 presets; delete one first")
                                .arg(kMaxPresets)};
    }
    return std::nullopt;
}

} // namespace panel
