#include "SettingKeys.h"

#include "AudioTables.h"
#include "GenlockTables.h"
#include "OutputFormatTable.h"
#include "SettingTables.h"
#include "VideoSettingTables.h"

#include "centre/box/Identification.h"

namespace centre::settings {

namespace {

constexpr std::uint8_t kModel = box::kModelTolvik;

// The choices whose text a lookup by code finds, for codes first..last.
template <typename Lookup>
std::vector<KeyChoice> ChoicesByCode(int first, int last, Lookup textOf) {
    std::vector<KeyChoice> choices;
    for (int code = first; code <= last; ++code) {
        if (const std::optional<QString> text = textOf(static_cast<std::uint8_t>(code))) {
            choices.push_back({static_cast<std::uint8_t>(code), text->trimmed()});
        }
    }
    return choices;
}

std::vector<std::uint8_t> Codes(const std::vector<KeyChoice>& choices) {
    std::vector<std::uint8_t> codes;
    for (const KeyChoice& choice : choices) {
        codes.push_back(choice.code);
    }
    return codes;
}

KeyInfo Described(std::string name, KeyKind kind, KeyGroup group, const char* caption) {
    KeyInfo key;
    key.name = std::move(name);
    key.kind = kind;
    key.writable = kind != KeyKind::Text;
    key.group = group;
    key.caption = QString::fromLatin1(caption);
    return key;
}

KeyInfo Option(std::string name, KeyGroup group, const char* caption,
               std::vector<KeyChoice> choices, const char* codeMeaning = "code") {
    KeyInfo key = Described(std::move(name), KeyKind::Option, group, caption);
    key.settable = Codes(choices);
    key.choices = std::move(choices);
    key.codeMeaning = QString::fromLatin1(codeMeaning);
    return key;
}

KeyInfo Number(std::string name, KeyGroup group, const char* caption, int minimum, int maximum) {
    KeyInfo key = Described(std::move(name), KeyKind::Number, group, caption);
    key.minimum = minimum;
    key.maximum = maximum;
    return key;
}

KeyInfo Text(std::string name, KeyGroup group, const char* caption) {
    return Described(std::move(name), KeyKind::Text, group, caption);
}

KeyInfo ReadOnly(KeyInfo key) {
    key.writable = false;
    key.settable.clear();
    return key;
}

KeyInfo Settable(KeyInfo key, std::vector<std::uint8_t> codes) {
    key.settable = std::move(codes);
    return key;
}

std::vector<KeyChoice> InputSources() {
    std::vector<KeyChoice> choices;
    for (std::uint8_t index = 0; const InputSourceRecord* r = FindInputSourceByIndex(kModel, index);
         ++index) {
        choices.push_back({r->code, r->text.Text().trimmed()});
    }
    return choices;
}

std::vector<KeyChoice> OutputColors() {
    std::vector<KeyChoice> choices;
    for (std::uint8_t index = 0; const OutputColorRecord* r = FindOutputColorByIndex(kModel, index);
         ++index) {
        choices.push_back({r->code, r->text.Text().trimmed()});
    }
    return choices;
}

std::vector<KeyChoice> OutputFormats() {
    return ChoicesByCode(1, 255, [](std::uint8_t index) -> std::optional<QString> {
        const OutputFormatRecord* r = FindOutputFormat(kModel, index);
        return r ? std::optional(r->text.Text()) : std::nullopt;
    });
}

std::vector<KeyInfo> BuildKeys() {
    using G = KeyGroup;
    const auto byModel = [](auto lookup) {
        return [lookup](std::uint8_t code) { return lookup(kModel, code); };
    };
    const auto padded = [](auto find) {
        return [find](std::uint8_t code) -> std::optional<QString> {
            const auto* record = find(code);
            return record ? std::optional(record->text.Text()) : std::nullopt;
        };
    };
    return {
        Text("info.input-format", G::Info, "Input Format"),
        Text("info.input-color", G::Info, "Input Color"),
        Text("info.firmware", G::Info, "F/W Version"),

        ReadOnly(Option("video.control-mode", G::VideoOutput, "Control Mode",
                        {{1, QStringLiteral("DipSwitch")}, {0, QStringLiteral("USB")}})),
        Option("video.input-source", G::VideoOutput, "Input Source", InputSources(), "device code"),
        Option("video.output-color", G::VideoOutput, "HDMI Output Color", OutputColors(),
               "device code"),
        Option("video.output-format", G::VideoOutput, "Output Format", OutputFormats(),
               "table number"),
        Option("video.super-resolution", G::VideoPicture, "Super Resolution Mode",
               ChoicesByCode(0, 254, padded(FindSuperRes))),
        Option("video.aspect-ratio", G::VideoPicture, "Aspect Ratio",
               ChoicesByCode(0, 254, padded([](std::uint8_t code) {
                                 return FindAspectRatio(kModel, code);
                             }))),
        Option("video.3g-level-b", G::VideoPicture, "Enable 3G Level-B",
               ChoicesByCode(0, 254, padded(FindLevelB))),

        Text("genlock.reference", G::Genlock, "Ref-in"),
        Settable(Option("genlock.mode", G::Genlock, "Genlock Mode",
                        ChoicesByCode(0, 254, byModel(GenlockModeText))),
                 {0, 1}),
        Option("genlock.termination", G::Genlock, "Ref-in Termination",
               ChoicesByCode(0, 254, byModel(TerminationText))),
        Number("genlock.vertical-delay", G::Genlock, "V Sync Delay [H]", 0, 0xFFFF),
        Number("genlock.horizontal-delay", G::Genlock, "H Sync Delay [Clock]", 0, 0xFFFF),

        Option("audio.mute", G::Audio, "Audio Mute", ChoicesByCode(0, 254, MuteText)),
        Settable(Option("audio.source", G::Audio, "Audio Source",
                        ChoicesByCode(0, 254, byModel(AudioSourceText))),
                 {0, 1, 2, 3}),
        Option("audio.level-standard", G::Audio, "Audio Level",
               ChoicesByCode(0, 254, byModel(LevelStandardText))),

        Number("picture.brightness", G::Picture, "Brightness", 0, 255),
        Number("picture.contrast", G::Picture, "Contrast", 0, 255),
        Number("picture.hue", G::Picture, "Hue", 0, 255),
        Number("picture.saturation", G::Picture, "Saturation", 0, 255),

        Option("system.osd-hide", G::System, "OSD Hide Mode",
               ChoicesByCode(
                   0, 254,
                   [](std::uint8_t code) { return SettingOptionText(OsdHideOptions(), code); })),
        Option("system.no-signal", G::System, "No Signal Mode",
               ChoicesByCode(
                   0, 254,
                   [](std::uint8_t code) { return SettingOptionText(NoSignalOptions(), code); })),
    };
}

} // namespace

std::span<const KeyInfo> Keys() {
    static const std::vector<KeyInfo> keys = BuildKeys();
    return keys;
}

const KeyInfo* FindKey(std::string_view name) {
    for (const KeyInfo& key : Keys()) {
        if (key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

std::optional<std::uint8_t> ChoiceByValue(const KeyInfo& key, const QString& value) {
    const QString wanted = value.trimmed();
    for (const KeyChoice& choice : key.choices) {
        if (choice.text.compare(wanted, Qt::CaseInsensitive) == 0) {
            return choice.code;
        }
    }
    bool isNumber = false;
    const uint code = wanted.toUInt(&isNumber, 10);
    if (isNumber) {
        for (const KeyChoice& choice : key.choices) {
            if (choice.code == code) {
                return choice.code;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> ChoiceText(const KeyInfo& key, std::uint8_t code) {
    for (const KeyChoice& choice : key.choices) {
        if (choice.code == code) {
            return choice.text;
        }
    }
    return std::nullopt;
}

} // namespace centre::settings
