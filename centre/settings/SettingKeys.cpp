#include "SettingKeys.h"

#include "AudioTables.h"
#include "GenlockTables.h"
#include "OutputFormatTable.h"
#include "ReferenceSignalText.h"
#include "SettingTables.h"
#include "VideoSettingTables.h"

#include "BoxProtocol.h"
#include "BoxTypes.h"

#include <algorithm>
#include <initializer_list>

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

KeyInfo Described(std::string name, KeyKind kind, KeyPage page, KeyGroup group,
                  const char* caption) {
    KeyInfo key;
    key.name = std::move(name);
    key.kind = kind;
    key.writable = kind != KeyKind::Text;
    key.page = page;
    key.group = group;
    key.caption = QString::fromLatin1(caption);
    return key;
}

constexpr BoxPlace Setting(std::uint8_t property) {
    return {property, 0, box::property::kSettingLength, 0};
}

constexpr BoxPlace OneByte(std::uint8_t property, std::uint8_t index = 0) {
    return {property, index, 1, 0};
}

constexpr BoxPlace Record(std::uint8_t property) {
    return {property, 0, box::property::kRecordLength, 0};
}

constexpr BoxPlace ProcAmp(std::uint32_t code) {
    return {BoxPlace::kProcAmp, 0, 1, static_cast<std::uint8_t>(code)};
}

using ValueOf = std::optional<int> (*)(const PageRecords&);
using PressesOf = std::vector<RowPress> (*)(const PageRecords&);

KeyInfo Option(std::string name, KeyPage page, KeyGroup group, const char* caption,
               std::vector<KeyChoice> choices, BoxPlace read, BoxPlace write, ValueOf value,
               PressesOf presses, const char* codeMeaning = "code") {
    KeyInfo key = Described(std::move(name), KeyKind::Option, page, group, caption);
    key.choices = std::move(choices);
    key.codeMeaning = QString::fromLatin1(codeMeaning);
    key.reads = {read};
    key.write = write;
    key.value = value;
    key.presses = presses;
    return key;
}

KeyInfo Number(std::string name, KeyPage page, KeyGroup group, const char* caption, int maximum,
               BoxPlace read, BoxPlace write, ValueOf value, int (*maximumNow)(const PageRecords&),
               void (*type)(PageRecords&, int),
               QString (*narrowedBy)(const PageRecords&) = nullptr) {
    KeyInfo key = Described(std::move(name), KeyKind::Number, page, group, caption);
    key.minimum = 0;
    key.maximum = maximum;
    key.reads = {read};
    key.write = write;
    key.value = value;
    key.maximumNow = maximumNow;
    key.type = type;
    key.narrowedBy = narrowedBy;
    return key;
}

KeyInfo Text(std::string name, KeyGroup group, KeyPage page, const char* caption,
             std::vector<BoxPlace> reads, QString (*text)(const PageRecords&)) {
    KeyInfo key = Described(std::move(name), KeyKind::Text, page, group, caption);
    key.reads = std::move(reads);
    key.text = text;
    return key;
}

// A row the page shows but never lets the user change (a hidden button or
// a hidden row): its value is read, and written back as held.
KeyInfo ReadOnly(KeyInfo key) {
    key.writable = false;
    for (KeyChoice& choice : key.choices) {
        choice.settable = false;
    }
    return key;
}

// A key with the clause that says why the box's state narrows it.
KeyInfo Narrowed(KeyInfo key, QString (*narrowedBy)(const PageRecords&)) {
    key.narrowedBy = narrowedBy;
    return key;
}

// Values the page shows when the box reports them but never steps to.
KeyInfo ShownOnly(KeyInfo key, std::initializer_list<std::uint8_t> codes) {
    for (KeyChoice& choice : key.choices) {
        if (std::ranges::find(codes, choice.code) != codes.end()) {
            choice.settable = false;
        }
    }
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

std::optional<int> Held(std::uint8_t code) {
    return code;
}

// The genlock page's edit boxes: as typed, else as loaded.
GenlockDelays& TypedDelays(PageRecords& r) {
    if (!r.typedDelays) {
        r.typedDelays = r.genlock.Values().delays;
    }
    return *r.typedDelays;
}

// The mode whose limits a typed delay meets: Apply takes the delays with
// the limits of the page as loaded; a mode changed since the last Apply goes
// out first, and the delays at the next Apply, with the limits the page
// then loads for the new mode.
int DelayLimit(const PageRecords& r, GenlockAxis axis) {
    const GenlockValues& g = r.genlock.Values();
    return g.mode == g.appliedMode ? g.limits[axis] : r.genlock.LimitsWithMode(g.mode)[axis];
}

QString DelayNarrowedBy(const PageRecords& r, GenlockAxis axis) {
    if (DelayLimit(r, axis) != 0) {
        return {};
    }
    if (axis == kHorizontalDelay && !r.genlock.Values().compatible) {
        return QStringLiteral("the output format cannot lock to the reference's format, so the "
                              "page keeps the horizontal delay at 0");
    }
    if (r.genlock.LimitsWithMode(GenlockSettings::kRefIn)[axis] != 0) {
        return QStringLiteral("the genlock page takes no delay while free-running; with "
                              "genlock.mode=Ref-In (applied first) it takes the reference's "
                              "lines and clocks");
    }
    return {};
}

int PictureValue(const PageRecords& r, PictureRow row) {
    return r.movedPicture[row].value_or(r.picture.Values()[row]);
}

int FullPicture(const PageRecords&) {
    return 0xFF;
}

namespace property = box::property;
using G = KeyGroup;
using P = KeyPage;

std::vector<KeyInfo> BuildKeys() {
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
        Text("info.input-format", G::Info, P::Info, "Input Format",
             {Record(property::kInputSignal)},
             [](const PageRecords& r) { return r.info.Values().FormatText(); }),
        Text("info.input-color", G::Info, P::Info, "Input Color",
             {Record(property::kInputSignal), Setting(property::kInputSource),
              Record(property::kHdmiInputColor)},
             [](const PageRecords& r) { return r.info.Values().inputColorShown.trimmed(); }),
        Text("info.firmware", G::Info, P::Info, "F/W Version", {Record(property::kFirmware)},
             [](const PageRecords& r) { return r.info.Values().FirmwareVersionText(); }),

        // Its ">>" stays hidden.
        ReadOnly(Option(
            "video.control-mode", P::Video, G::VideoOutput, "Control Mode",
            {{box::kControlByDipSwitch, QStringLiteral("DipSwitch")},
             {box::kControlByUsb, QStringLiteral("USB")}},
            Setting(property::kControlMode), {},
            [](const PageRecords& r) -> std::optional<int> {
                const auto mode = r.video.Values().controlMode;
                return mode ? std::optional<int>(*mode) : std::nullopt;
            },
            [](const PageRecords&) { return std::vector<RowPress>{}; })),
        Option(
            "video.input-source", P::Video, G::VideoOutput, "Input Source", InputSources(),
            Setting(property::kInputSource), OneByte(property::kInputSource),
            [](const PageRecords& r) -> std::optional<int> {
                const InputSourceRecord* record =
                    FindInputSourceByIndex(kModel, r.video.Values().inputIndex);
                return record ? std::optional<int>(record->code) : std::nullopt;
            },
            [](const PageRecords&) {
                return std::vector<RowPress>{[](PageRecords& r) { r.video.StepInputSource(); }};
            },
            "device code"),
        // "YUV420" is a step only while the format class is the 3840x2160
        // one; a format step that sets the class to 0 pulls it back.
        Narrowed(Option(
            "video.output-color", P::Video, G::VideoOutput, "HDMI Output Color", OutputColors(),
            Setting(property::kOutputColor), OneByte(property::kOutputColor),
            [](const PageRecords& r) -> std::optional<int> {
                const OutputColorRecord* record =
                    FindOutputColorByIndex(kModel, r.video.Values().colorIndex);
                return record ? std::optional<int>(record->code) : std::nullopt;
            },
            [](const PageRecords&) {
                return std::vector<RowPress>{[](PageRecords& r) { r.video.StepOutputColor(); }};
            },
            "device code"),
            [](const PageRecords& r) {
                return r.video.Values().formatClass == 0
                           ? QStringLiteral("YUV420 goes only with a 2160-line output format: "
                                            "the page takes it back to YUV422 in 1080 lines and "
                                            "below")
                           : QString();
            }),
        // "<<" and ">>": the firmware bounds the range and sets the class,
        // and while genlocked the reference filter skips formats.
        Narrowed(Option(
            "video.output-format", P::Video, G::VideoOutput, "Output Format", OutputFormats(),
            Setting(property::kOutputFormat), {property::kOutputFormat, 0, 2, 0},
            [](const PageRecords& r) { return Held(r.video.Values().formatIndex); },
            [](const PageRecords&) {
                return std::vector<RowPress>{
                    [](PageRecords& r) {
                        r.video.StepOutputFormat(StepDirection::Forward, r.Firmware());
                    },
                    [](PageRecords& r) {
                        r.video.StepOutputFormat(StepDirection::Backward, r.Firmware());
                    }};
            },
            "table number"),
            [](const PageRecords& r) {
                return r.video.Values().reference.mode == GenlockSettings::kRefIn
                           ? QStringLiteral("while the box is genlocked (genlock.mode Ref-In) the "
                                            "format steps keep to the reference's frame rate; "
                                            "genlock.mode=Free-Run, applied first, lifts that")
                           : QString();
            }),
        Option(
            "video.super-resolution", P::Video, G::VideoPicture, "Super Resolution Mode",
            ChoicesByCode(0, 254, padded(FindSuperRes)), Setting(property::kSuperResolution),
            OneByte(property::kSuperResolution, property::kSuperResolutionWriteIndex),
            [](const PageRecords& r) { return Held(r.video.Values().superRes); },
            [](const PageRecords&) {
                return std::vector<RowPress>{[](PageRecords& r) { r.video.StepSuperRes(); }};
            }),
        Option(
            "video.aspect-ratio", P::Video, G::VideoPicture, "Aspect Ratio",
            ChoicesByCode(0, 254,
                          padded([](std::uint8_t code) { return FindAspectRatio(kModel, code); })),
            Setting(property::kAspectRatio), OneByte(property::kAspectRatio),
            [](const PageRecords& r) { return Held(r.video.Values().aspect); },
            [](const PageRecords&) {
                return std::vector<RowPress>{[](PageRecords& r) { r.video.StepAspect(); }};
            }),
        Option(
            "video.3g-level-b", P::Video, G::VideoPicture, "Enable 3G Level-B",
            ChoicesByCode(0, 254, padded(FindLevelB)), Setting(property::kLevelB),
            OneByte(property::kLevelB),
            [](const PageRecords& r) { return Held(r.video.Values().levelB); },
            [](const PageRecords&) {
                return std::vector<RowPress>{[](PageRecords& r) { r.video.StepLevelB(); }};
            }),

        Text(
            "genlock.reference", G::Genlock, P::Genlock, "Ref-in",
            {Record(property::kReferenceSignal)},
            [](const PageRecords& r) { return ReferenceSignalText(r.genlock.Values().reference); }),
        // ">>" toggles Free-Run and Ref-In; it is disabled while the box is
        // controlled by its DIP switches. "Self-In" is shown only.
        Narrowed(ShownOnly(Option(
                      "genlock.mode", P::Genlock, G::Genlock, "Genlock Mode",
                      ChoicesByCode(0, 254, byModel(GenlockModeText)),
                      {property::kGenlockState, 0, 4, 0}, OneByte(property::kGenlockState),
                      [](const PageRecords& r) { return Held(r.genlock.Values().mode); },
                      [](const PageRecords& r) {
                          if (r.genlockModeLock == GenlockSettings::kModeLocked) {
                              return std::vector<RowPress>{};
                          }
                          return std::vector<RowPress>{
                              [](PageRecords& r) { r.genlock.StepMode(); }};
                      }),
                  {2}),
                 [](const PageRecords& r) {
                     return r.genlockModeLock == GenlockSettings::kModeLocked
                                ? QStringLiteral("the box is controlled by its DIP switches, "
                                                 "which disable the page's mode button")
                                : QString();
                 }),
        // Its row is hidden on this model: Apply writes back what was read.
        ReadOnly(Option(
            "genlock.termination", P::Genlock, G::Genlock, "Ref-in Termination",
            ChoicesByCode(0, 254, byModel(TerminationText)),
            Setting(property::kReferenceTermination), OneByte(property::kReferenceTermination),
            [](const PageRecords& r) { return Held(r.genlock.Values().termination); },
            [](const PageRecords&) { return std::vector<RowPress>{}; })),
        // Up to the reference's total lines and pixel clocks per line; 0
        // while free-running, and horizontally while the output format
        // cannot lock to the reference.
        Number(
            "genlock.vertical-delay", P::Genlock, G::Genlock, "V Sync Delay [H]", 0xFFFF,
            {property::kSyncDelays, 0, 4, 0}, {property::kSyncDelays, 0, 5, 0},
            [](const PageRecords& r) -> std::optional<int> {
                return r.genlock.Values().delays[kVerticalDelay];
            },
            [](const PageRecords& r) { return DelayLimit(r, kVerticalDelay); },
            [](PageRecords& r, int delay) {
                TypedDelays(r)[kVerticalDelay] = static_cast<std::uint16_t>(delay);
            },
            [](const PageRecords& r) { return DelayNarrowedBy(r, kVerticalDelay); }),
        Number(
            "genlock.horizontal-delay", P::Genlock, G::Genlock, "H Sync Delay [Clock]", 0xFFFF,
            {property::kSyncDelays, 0, 4, 2}, {property::kSyncDelays, 0, 5, 2},
            [](const PageRecords& r) -> std::optional<int> {
                return r.genlock.Values().delays[kHorizontalDelay];
            },
            [](const PageRecords& r) { return DelayLimit(r, kHorizontalDelay); },
            [](PageRecords& r, int delay) {
                TypedDelays(r)[kHorizontalDelay] = static_cast<std::uint16_t>(delay);
            },
            [](const PageRecords& r) { return DelayNarrowedBy(r, kHorizontalDelay); }),

        Option(
            "audio.mute", P::Audio, G::Audio, "Audio Mute", ChoicesByCode(0, 254, MuteText),
            Setting(property::kAudioMute), OneByte(property::kAudioMute),
            [](const PageRecords& r) { return Held(r.audio.Values().mute); },
            [](const PageRecords&) {
                return std::vector<RowPress>{[](PageRecords& r) { r.audio.StepMute(); }};
            }),
        // ">>" passes "HDMI" over while the input kind is 2; "Mix Audio" is
        // shown only.
        Narrowed(ShownOnly(Option(
                      "audio.source", P::Audio, G::Audio, "Audio Source",
                      ChoicesByCode(0, 254, byModel(AudioSourceText)),
                      Setting(property::kAudioSource), OneByte(property::kAudioSource),
                      [](const PageRecords& r) { return Held(r.audio.Values().source); },
                      [](const PageRecords&) {
                          return std::vector<RowPress>{
                              [](PageRecords& r) { r.audio.StepSource(); }};
                      }),
                  {4}),
                 [](const PageRecords& r) {
                     return r.audio.SourceSelectable(AudioSettings::kSourceHdmi)
                                ? QString()
                                : QStringLiteral("the page passes HDMI over while the video input "
                                                 "is VGA (video.input-source)");
                 }),
        Option(
            "audio.level-standard", P::Audio, G::Audio, "Audio Level",
            ChoicesByCode(0, 254, byModel(LevelStandardText)),
            Setting(property::kAudioLevelStandard), OneByte(property::kAudioLevelStandard),
            [](const PageRecords& r) { return Held(r.audio.Values().levelStandard); },
            [](const PageRecords&) {
                return std::vector<RowPress>{[](PageRecords& r) { r.audio.StepLevelStandard(); }};
            }),

        Number(
            "picture.brightness", P::Picture, G::Picture, "Brightness", 0xFF,
            ProcAmp(box::kProcAmpBrightness), ProcAmp(box::kProcAmpBrightness),
            [](const PageRecords& r) -> std::optional<int> { return PictureValue(r, kBrightness); },
            FullPicture,
            [](PageRecords& r, int v) {
                r.movedPicture[kBrightness] = static_cast<std::uint8_t>(v);
            }),
        Number(
            "picture.contrast", P::Picture, G::Picture, "Contrast", 0xFF,
            ProcAmp(box::kProcAmpContrast), ProcAmp(box::kProcAmpContrast),
            [](const PageRecords& r) -> std::optional<int> { return PictureValue(r, kContrast); },
            FullPicture,
            [](PageRecords& r, int v) {
                r.movedPicture[kContrast] = static_cast<std::uint8_t>(v);
            }),
        Number(
            "picture.hue", P::Picture, G::Picture, "Hue", 0xFF, ProcAmp(box::kProcAmpHue),
            ProcAmp(box::kProcAmpHue),
            [](const PageRecords& r) -> std::optional<int> { return PictureValue(r, kHue); },
            FullPicture,
            [](PageRecords& r, int v) { r.movedPicture[kHue] = static_cast<std::uint8_t>(v); }),
        Number(
            "picture.saturation", P::Picture, G::Picture, "Saturation", 0xFF,
            ProcAmp(box::kProcAmpSaturation), ProcAmp(box::kProcAmpSaturation),
            [](const PageRecords& r) -> std::optional<int> { return PictureValue(r, kSaturation); },
            FullPicture,
            [](PageRecords& r, int v) {
                r.movedPicture[kSaturation] = static_cast<std::uint8_t>(v);
            }),

        Option(
            "system.osd-hide", P::System, G::System, "OSD Hide Mode",
            ChoicesByCode(
                0, 254,
                [](std::uint8_t code) { return SettingOptionText(OsdHideOptions(), code); }),
            Setting(property::kOsdHide), OneByte(property::kOsdHide),
            [](const PageRecords& r) { return Held(r.system.Values().osdHide); },
            [](const PageRecords&) {
                return std::vector<RowPress>{[](PageRecords& r) { r.system.StepOsdHide(); }};
            }),
        Option(
            "system.no-signal", P::System, G::System, "No Signal Mode",
            ChoicesByCode(
                0, 254,
                [](std::uint8_t code) { return SettingOptionText(NoSignalOptions(), code); }),
            Setting(property::kNoSignal), OneByte(property::kNoSignal),
            [](const PageRecords& r) { return Held(r.system.Values().noSignal); },
            [](const PageRecords&) {
                return std::vector<RowPress>{[](PageRecords& r) { r.system.StepNoSignal(); }};
            }),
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

const KeyInfo& FirmwareKey() {
    static const KeyInfo& firmware = *std::ranges::find_if(Keys(), [](const KeyInfo& key) {
        return key.kind == KeyKind::Text && !key.reads.empty() &&
               key.reads.front().property == box::property::kFirmware;
    });
    return firmware;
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

bool KeyInfo::Settable(std::uint8_t code) const {
    return writable && std::ranges::any_of(choices, [code](const KeyChoice& choice) {
               return choice.code == code && choice.settable;
           });
}

const char* PageName(KeyPage page) {
    switch (page) {
    case KeyPage::Info:
        return "info";
    case KeyPage::Video:
        return "video";
    case KeyPage::Genlock:
        return "genlock";
    case KeyPage::Audio:
        return "audio";
    case KeyPage::Picture:
        return "picture";
    case KeyPage::System:
        return "system";
    }
    return "";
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
