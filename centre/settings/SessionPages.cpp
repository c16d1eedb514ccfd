/*
 * Fills a session's page records from the box and derives from them a key's value and the choices
 * it takes. Load refreshes the records of one key group; ValueOf and Takes then work on those
 * records alone and ask the box for nothing, so they answer with whatever the last Load left
 * there. Takes also looks at the planned state, which lets choices follow an output format or
 * genlock mode that the records do not hold yet.
 */
#include "SessionPages.h"

#include "OutputFormatTable.h"
#include "ReferenceSignalText.h"
#include "VideoSettingTables.h"

#include <algorithm>

namespace centre::settings {

namespace {

constexpr std::uint8_t kModel = box::kModelTolvik;

} // namespace

// The two video groups go into one and the same record through different loaders, so loading one
// does not stand in for the other.
void BoxSession::Pages::Load(KeyGroup group, BoxAccess& box) {
    switch (group) {
    case KeyGroup::Info:
        info.Load(box);
        break;
    case KeyGroup::VideoOutput:
        video.LoadSettingsPage(box, kModel);
        break;
    case KeyGroup::VideoPicture:
        video.LoadPicturePage(box);
        break;
    case KeyGroup::Genlock:
        genlock.Load(box);
        break;
    case KeyGroup::Audio:
        audio.Load(box);
        break;
    case KeyGroup::Picture:
        picture.Load(box);
        break;
    case KeyGroup::System:
        system.Load(box);
        break;
    }
}

// Brightness is the fallback: "picture.brightness" matches none of the tests and reaches the last
// return. A further picture key needs its own test here, or it would silently read the brightness
// row.
PictureRow BoxSession::Pages::PictureRowOf(const std::string& name) {
    if (name == "picture.contrast") {
        return kContrast;
    }
    if (name == "picture.hue") {
        return kHue;
    }
    if (name == "picture.saturation") {
        return kSaturation;
    }
    return kBrightness;
}

// Anything but the horizontal name counts as vertical, so callers test the key's name first.
GenlockAxis BoxSession::Pages::DelayAxisOf(const std::string& name) {
    return name == "genlock.horizontal-delay" ? kHorizontalDelay : kVerticalDelay;
}

// A name that matches no branch, or an index with no table record, leaves the code and text as
// KeyValue starts them, with just the key filled in.
KeyValue BoxSession::Pages::ValueOf(const KeyInfo& key) const {
    KeyValue value;
    value.key = key.name;
    // The code is kept even when the key has no choice for it; the text is then empty.
    const auto option = [&](std::uint8_t code) {
        value.code = code;
        value.text = ChoiceText(key, code).value_or(QString());
    };
    const auto number = [&](int n) {
        value.code = n;
        value.text = QString::number(n);
    };
    const VideoValues& v = video.Values();
    const GenlockValues& g = genlock.Values();
    const std::string& n = key.name;
    if (n == "info.input-format") {
        value.text = info.Values().FormatText();
    } else if (n == "info.input-color") {
        value.text = info.Values().inputColor.value_or(QString()).trimmed();
    } else if (n == "info.firmware") {
        value.text = info.Values().FirmwareVersionText();
    } else if (n == "video.control-mode") {
        if (v.controlMode) {
            option(*v.controlMode);
        }
    } else if (n == "video.input-source") {
        // The record holds a table index while the key speaks device codes, so the table
        // translates one into the other.
        if (const InputSourceRecord* r = FindInputSourceByIndex(kModel, v.inputIndex)) {
            option(r->code);
        }
    } else if (n == "video.output-color") {
        if (const OutputColorRecord* r = FindOutputColorByIndex(kModel, v.colorIndex)) {
            option(r->code);
        }
    } else if (n == "video.output-format") {
        option(v.formatIndex);
    } else if (n == "video.super-resolution") {
        option(v.superRes);
    } else if (n == "video.aspect-ratio") {
        option(v.aspect);
    } else if (n == "video.3g-level-b") {
        option(v.levelB);
    } else if (n == "genlock.reference") {
        value.text = ReferenceSignalText(g.reference);
    } else if (n == "genlock.mode") {
        option(g.mode);
    } else if (n == "genlock.termination") {
        option(g.termination);
    } else if (n == "genlock.vertical-delay" || n == "genlock.horizontal-delay") {
        number(g.delays[DelayAxisOf(n)]);
    } else if (n == "audio.mute") {
        option(audio.Values().mute);
    } else if (n == "audio.source") {
        option(audio.Values().source);
    } else if (n == "audio.level-standard") {
        option(audio.Values().levelStandard);
    } else if (n.starts_with("picture.")) {
        number(picture.Values()[PictureRowOf(n)]);
    } else if (n == "system.osd-hide") {
        option(system.Values().osdHide);
    } else if (n == "system.no-signal") {
        option(system.Values().noSignal);
    }
    return value;
}

KeyChoices BoxSession::Pages::Takes(const KeyInfo& key, const PlannedState& planned) const {
    KeyChoices takes;
    if (!key.writable) {
        return takes;
    }
    takes.minimum = key.minimum;
    takes.maximum = key.maximum;
    for (const KeyChoice& choice : key.choices) {
        if (std::ranges::find(key.settable, choice.code) != key.settable.end()) {
            takes.choices.push_back(choice);
        }
    }
    // Narrowed by the box's state, as the page's steps are.
    const auto keep = [&takes](auto allowed) {
        // Erases what the predicate refuses, so a rule can only shorten the list and never bring a
        // choice back.
        std::erase_if(takes.choices, [&](const KeyChoice& c) { return !allowed(c.code); });
    };
    const std::string& n = key.name;
    if (n == "video.output-format") {
        // The firmware comes from the info record, so that group has to be loaded before this
        // answer means anything.
        keep([this](std::uint8_t index) {
            return video.ReachableFormat(index, Firmware()).has_value();
        });
    } else if (n == "video.output-color") {
        // A planned format's class wins over the loaded one, so a colour is judged against the
        // format it will go out with.
        const std::uint8_t formatClass = planned.formatClass.value_or(video.Values().formatClass);
        keep([formatClass](std::uint8_t code) {
            // ColorSelectable wants the table index, not the device code, hence the lookup.
            const OutputColorRecord* r = FindOutputColorByCode(kModel, code);
            return r != nullptr && VideoSettings::ColorSelectable(r->index, formatClass);
        });
    } else if (n == "audio.source") {
        keep([this](std::uint8_t code) { return audio.SourceSelectable(code); });
    } else if (n == "genlock.vertical-delay" || n == "genlock.horizontal-delay") {
        // The limit is worked out for the planned mode if there is one, and replaces the key's
        // fixed maximum.
        const std::uint8_t mode = planned.genlockMode.value_or(genlock.Values().mode);
        takes.maximum = genlock.LimitsWithMode(mode)[DelayAxisOf(n)];
    }
    return takes;
}

} // namespace centre::settings
