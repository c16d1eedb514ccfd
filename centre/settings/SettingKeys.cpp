/*
 * Builds the catalogue of setting keys and answers lookups in it. Each row joins a key's fixed
 * facts (name, page, caption, choices) with functions that work on PageRecords: some read the
 * value shown, others press a button or type a number, and others explain why a choice is held
 * back just now. The helpers at the top make the choice lists and those functions, and the
 * per-page builders put them into rows. The whole table is built once, at the first call of
 * Keys(), and stays unchanged afterwards, so pointers to its rows remain valid.
 */
#include "SettingKeys.h"

#include "AudioTables.h"
#include "GenlockTables.h"
#include "OutputFormatTable.h"
#include "ReferenceSignalText.h"
#include "SettingTables.h"
#include "VideoSettingTables.h"

#include "BoxProtocol.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace centre::settings {

namespace {

constexpr std::uint8_t kModel = box::kModelTolvik;
constexpr int kProcAmp = BoxAccess::kProcAmpSource;

namespace property = box::property;
using G = KeyGroup;
using P = KeyPage;
using K = KeyKind;

// The choices whose text a lookup by code finds, for codes first..last.
template <typename Lookup>
std::vector<KeyChoice> ChoicesByCode(int first, int last, Lookup textOf) {
    std::vector<KeyChoice> choices;
    // The counter is an int because OutputFormats passes 255 as the last code: a byte would wrap
    // from 255 to 0 and the loop would not end. Codes without a text are skipped, so the list is
    // in code order but may have gaps.
    for (int code = first; code <= last; ++code) {
        if (const std::optional<QString> text = textOf(static_cast<std::uint8_t>(code))) {
            choices.push_back({static_cast<std::uint8_t>(code), text->trimmed()});
        }
    }
    return choices;
}

// The choices of a table of this model's texts by code.
std::vector<KeyChoice> ModelChoices(std::optional<QString> (*textOf)(std::uint8_t, std::uint8_t)) {
    // The range stops at 254, so code 255 never becomes a choice here. The model is bound in the
    // lambda because ChoicesByCode passes on just the code.
    return ChoicesByCode(0, 254, [textOf](std::uint8_t code) { return textOf(kModel, code); });
}

// The choices of a table of records by code.
template <typename Record>
std::vector<KeyChoice> RecordChoices(const Record* (*find)(std::uint8_t)) {
    return ChoicesByCode(0, 254, [find](std::uint8_t code) -> std::optional<QString> {
        // A null record means the table has no such code; it turns into an empty optional, which
        // ChoicesByCode skips.
        const Record* record = find(code);
        return record ? std::optional(record->text.Text()) : std::nullopt;
    });
}

std::vector<KeyChoice> SettingChoices(std::span<const SettingOption> options) {
    return ChoicesByCode(0, 254,
                         [options](std::uint8_t code) { return SettingOptionText(options, code); });
}

// Values the page shows when the box reports them but never steps to.
std::vector<KeyChoice> ShownOnly(std::vector<KeyChoice> choices,
                                 std::initializer_list<std::uint8_t> codes) {
    // The choices are marked and not removed, so a reported value still finds its text. With {2}
    // on genlock.mode, ChoiceText still answers for code 2 while Settable(2) is false.
    for (KeyChoice& choice : choices) {
        if (std::ranges::find(codes, choice.code) != codes.end()) {
            choice.settable = false;
        }
    }
    return choices;
}

std::vector<KeyChoice> InputSources() {
    std::vector<KeyChoice> choices;
    // Walks the table by index and ends at the first index without a record, so the indexes must
    // run from 0 without a gap. The choices keep the table's order, which need not be the order of
    // their codes.
    for (std::uint8_t index = 0; const InputSourceRecord* r = FindInputSourceByIndex(kModel, index);
         ++index) {
        choices.push_back({r->code, r->text.Text().trimmed()});
    }
    return choices;
}

std::vector<KeyChoice> OutputColors() {
    std::vector<KeyChoice> choices;
    // The same walk as for the input sources: a null record ends it, and the choice takes the
    // record's device code, not its index.
    for (std::uint8_t index = 0; const OutputColorRecord* r = FindOutputColorByIndex(kModel, index);
         ++index) {
        choices.push_back({r->code, r->text.Text().trimmed()});
    }
    return choices;
}

std::vector<KeyChoice> OutputFormats() {
    // Here the choice's code is the table number itself, the same number that formatIndex holds,
    // so no translation is needed. The range is 1 to 255, so 0 is no choice.
    return ChoicesByCode(1, 255, [](std::uint8_t index) -> std::optional<QString> {
        const OutputFormatRecord* r = FindOutputFormat(kModel, index);
        return r ? std::optional(r->text.Text()) : std::nullopt;
    });
}

// The value a page holds in its record, as the row shows it: `field` of
// the values of the page `records` member.
template <auto page, auto field> std::optional<int> Held(const PageRecords& r) {
    // Both parameters are pointers to members: Held<video, &V::formatIndex> reads
    // r.video.Values().formatIndex. It suits fields that already hold the key's code; fields that
    // hold a table index need a function of their own, such as InputSourceCode.
    return (r.*page).Values().*field;
}

// A row with one button that always steps it: `step` of the page.
template <auto page, auto step> std::vector<RowPress> OneButton(const PageRecords&) {
    // Nothing moves while the list is made; the step runs when the returned press is called, on
    // the records passed to it then.
    return {[](PageRecords& r) { ((r.*page).*step)(); }};
}

// A row whose button stays hidden.
std::vector<RowPress> NoButton(const PageRecords&) {
    return {};
}

std::optional<int> ControlMode(const PageRecords& r) {
    // A mode that is absent stays absent, and does not turn into code 0, which would look like a
    // real value.
    const auto mode = r.video.Values().controlMode;
    return mode ? std::optional<int>(*mode) : std::nullopt;
}

// The video rows that keep an index into their table show its code.
std::optional<int> InputSourceCode(const PageRecords& r) {
    // An index outside the table gives no value at all.
    const InputSourceRecord* record = FindInputSourceByIndex(kModel, r.video.Values().inputIndex);
    return record ? std::optional<int>(record->code) : std::nullopt;
}

std::optional<int> OutputColorCode(const PageRecords& r) {
    const OutputColorRecord* record = FindOutputColorByIndex(kModel, r.video.Values().colorIndex);
    return record ? std::optional<int>(record->code) : std::nullopt;
}

// "<<" and ">>": the firmware bounds the range and sets the class.
std::vector<RowPress> OutputFormatButtons(const PageRecords&) {
    // The firmware is read at the moment of the press, from the info record of the same
    // PageRecords, so that record must be loaded before a format is stepped.
    return {
        [](PageRecords& r) { r.video.StepOutputFormat(StepDirection::Forward, r.Firmware()); },
        [](PageRecords& r) { r.video.StepOutputFormat(StepDirection::Backward, r.Firmware()); }};
}

// "YUV420" is a step only while the format class is the 3840x2160 one; a
// format step that sets the class to 0 pulls it back.
QString OutputColorNarrowedBy(const PageRecords& r) {
    // An empty string means that nothing is held back. The test is on the class in the video
    // record, so the answer changes as soon as a format step changes that class.
    return r.video.Values().formatClass == 0
               ? QStringLiteral("YUV420 goes only with a 2160-line output format: the page "
                                "takes it back to YUV422 in 1080 lines and below")
               : QString();
}

// While genlocked the reference filter skips formats.
QString OutputFormatNarrowedBy(const PageRecords& r) {
    // Looks at the reference kept in the video record, which is a separate field from the mode in
    // the genlock record.
    return r.video.Values().reference.mode == GenlockSettings::kRefIn
               ? QStringLiteral("while the box is genlocked (genlock.mode Ref-In) the format "
                                "steps keep to the reference's frame rate; "
                                "genlock.mode=Free-Run, applied first, lifts that")
               : QString();
}

// ">>" toggles Free-Run and Ref-In; it is disabled while the box is
// controlled by its DIP switches.
std::vector<RowPress> GenlockModeButton(const PageRecords& r) {
    // An empty list means the row cannot be pressed, as with NoButton. GenlockModeNarrowedBy tests
    // the same lock and gives the reason, so the two conditions have to stay alike.
    if (r.genlockModeLock == GenlockSettings::kModeLocked) {
        return {};
    }
    return {[](PageRecords& r) { r.genlock.StepMode(); }};
}

QString GenlockModeNarrowedBy(const PageRecords& r) {
    return r.genlockModeLock == GenlockSettings::kModeLocked
               ? QStringLiteral("the box is controlled by its DIP switches, which disable the "
                                "page's mode button")
               : QString();
}

template <GenlockAxis axis> std::optional<int> Delay(const PageRecords& r) {
    // Reads the record, not typedDelays, so a delay that has been typed but not applied does not
    // show here. PictureValue does the opposite for the picture rows.
    return r.genlock.Values().delays[axis];
}

// The mode whose limits a typed delay meets: Apply takes the delays with
// the limits of the page as loaded; a mode changed since the last Apply goes
// out first, and the delays at the next Apply, with the limits the page
// then loads for the new mode.
template <GenlockAxis axis> int DelayLimit(const PageRecords& r) {
    // Example: the box was last applied in Free-Run and the row has been stepped to Ref-In. The
    // mode then differs from appliedMode, so the result is the Ref-In limit and not the loaded
    // one. Once the two agree again, the loaded limits count.
    const GenlockValues& g = r.genlock.Values();
    return g.mode == g.appliedMode ? g.limits[axis] : r.genlock.LimitsWithMode(g.mode)[axis];
}

// The genlock page's edit boxes: as typed, else as loaded.
template <GenlockAxis axis> void TypeDelay(PageRecords& r, int delay) {
    // The first typed delay copies both loaded delays, so the axis not typed keeps its value. With
    // 10 vertical and 20 horizontal loaded, typing 5 horizontally gives 10 and 5. A later call
    // finds the copy and changes just its own axis. The value must lie within 0 to 65535, since
    // the cast would turn 65536 into 0.
    if (!r.typedDelays) {
        r.typedDelays = r.genlock.Values().delays;
    }
    (*r.typedDelays)[axis] = static_cast<std::uint16_t>(delay);
}

template <GenlockAxis axis> QString DelayNarrowedBy(const PageRecords& r) {
    // With any room above 0 there is nothing to explain.
    if (DelayLimit<axis>(r) != 0) {
        return {};
    }
    // Tested before the free-running case, so an incompatible format is the reason given for the
    // horizontal axis in either mode; advice to switch to Ref-In would not remove that obstacle.
    if (axis == kHorizontalDelay && !r.genlock.Values().compatible) {
        return QStringLiteral("the output format cannot lock to the reference's format, so the "
                              "page keeps the horizontal delay at 0");
    }
    // Asks what the limit would be in Ref-In. If it is above 0 there, the mode is what holds the
    // delay at 0; if it is 0 there too, changing the mode would not help, and no reason is given.
    if (r.genlock.LimitsWithMode(GenlockSettings::kRefIn)[axis] != 0) {
        return QStringLiteral("the genlock page takes no delay while free-running; with "
                              "genlock.mode=Ref-In (applied first) it takes the reference's "
                              "lines and clocks");
    }
    return {};
}

// ">>" passes "HDMI" over while the input kind is 2.
QString AudioSourceNarrowedBy(const PageRecords& r) {
    // Uses the same SelectSource rule as the choices in BoxSession::Pages::Takes, so the
    // explanation and the offered list agree.
    return r.audio.SourceSelectable(AudioSettings::kSourceHdmi)
               ? QString()
               : QStringLiteral("the page passes HDMI over while the video input is VGA "
                                "(video.input-source)");
}

template <PictureRow row> std::optional<int> PictureValue(const PageRecords& r) {
    // A value that was moved hides the loaded one for its row; rows not moved still follow the
    // record.
    return r.movedPicture[row].value_or(r.picture.Values()[row]);
}

template <PictureRow row> void MovePicture(PageRecords& r, int value) {
    // The cast keeps the low eight bits, so 256 would become 0. The caller has to stay within 0
    // and the 255 that FullPicture reports.
    r.movedPicture[row] = static_cast<std::uint8_t>(value);
}

int FullPicture(const PageRecords&) {
    return 0xFF;
}

// The catalogue's table: one row per key, a page at a time, in the order of
// the page's rows.

std::vector<KeyInfo> InfoKeys() {
    // Text keys carry a text function in place of value and presses, and leave writable unset.
    // Designated initialisers must follow the order in which KeyInfo declares its members, here
    // and in the builders below. The firmware row must keep kFirmware as the first entry of its
    // reads, because FirmwareKey finds it by that.
    return {
        {.name = std::string(kKeyInputFormat),
         .page = P::Info,
         .group = G::Info,
         .caption = "Input Format",
         .kind = K::Text,
         .reads = {property::kInputSignal},
         .text = [](const PageRecords& r) { return r.info.Values().FormatText(); }},
        {.name = std::string(kKeyInputColor),
         .page = P::Info,
         .group = G::Info,
         .caption = "Input Color",
         .kind = K::Text,
         .reads = {property::kInputSignal, property::kInputSource, property::kHdmiInputColor},
         .text = [](const PageRecords& r) { return r.info.Values().inputColorShown.trimmed(); }},
        {.name = std::string(kKeyFirmware),
         .page = P::Info,
         .group = G::Info,
         .caption = "F/W Version",
         .kind = K::Text,
         .reads = {property::kFirmware},
         .text = [](const PageRecords& r) { return r.info.Values().FirmwareVersionText(); }},
    };
}

// The rows up to the output format belong to the VideoOutput group and the rest to VideoPicture,
// although they share a page; the group has to match the loader that fills the fields a row reads.
// The control mode has choices so that its text can be looked up, but as it is not writable,
// Settable refuses every code.
std::vector<KeyInfo> VideoKeys() {
    using V = VideoValues;
    // Has to be constexpr, because the pointer to member is used as a template argument of Held
    // and OneButton.
    constexpr auto video = &PageRecords::video;
    return {
        // Its ">>" stays hidden.
        {.name = "video.control-mode",
         .page = P::Video,
         .group = G::VideoOutput,
         .caption = "Control Mode",
         .kind = K::Option,
         .writable = false,
         .reads = {property::kControlMode},
         .choices = {{box::kControlByDipSwitch, "DipSwitch"}, {box::kControlByUsb, "USB"}},
         .value = ControlMode,
         .presses = NoButton},
        {.name = "video.input-source",
         .page = P::Video,
         .group = G::VideoOutput,
         .caption = "Input Source",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kInputSource},
         .choices = InputSources(),
         .codeMeaning = "device code",
         .value = InputSourceCode,
         .presses = OneButton<video, &VideoSettings::StepInputSource>},
        {.name = "video.output-color",
         .page = P::Video,
         .group = G::VideoOutput,
         .caption = "HDMI Output Color",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kOutputColor},
         .choices = OutputColors(),
         .codeMeaning = "device code",
         .value = OutputColorCode,
         .presses = OneButton<video, &VideoSettings::StepOutputColor>,
         .narrowedBy = OutputColorNarrowedBy},
        {.name = std::string(kKeyOutputFormat),
         .page = P::Video,
         .group = G::VideoOutput,
         .caption = "Output Format",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kOutputFormat},
         .choices = OutputFormats(),
         .codeMeaning = "table number",
         .value = Held<video, &V::formatIndex>,
         .presses = OutputFormatButtons,
         .narrowedBy = OutputFormatNarrowedBy},
        {.name = "video.super-resolution",
         .page = P::Video,
         .group = G::VideoPicture,
         .caption = "Super Resolution Mode",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kSuperResolution},
         .choices = RecordChoices(FindSuperRes),
         .value = Held<video, &V::superRes>,
         .presses = OneButton<video, &VideoSettings::StepSuperRes>},
        {.name = "video.aspect-ratio",
         .page = P::Video,
         .group = G::VideoPicture,
         .caption = "Aspect Ratio",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kAspectRatio},
         .choices = RecordChoices<AspectRatioRecord>(
             [](std::uint8_t code) { return FindAspectRatio(kModel, code); }),
         .value = Held<video, &V::aspect>,
         .presses = OneButton<video, &VideoSettings::StepAspect>},
        {.name = "video.3g-level-b",
         .page = P::Video,
         .group = G::VideoPicture,
         .caption = "Enable 3G Level-B",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kLevelB},
         .choices = RecordChoices(FindLevelB),
         .value = Held<video, &V::levelB>,
         .presses = OneButton<video, &VideoSettings::StepLevelB>},
    };
}

// The delay rows have two upper bounds. The fixed maximum 0xFFFF is as much as the 16-bit field
// can hold, while maximumNow gives the limit that the present mode and reference allow. With a
// limit of 1125 now, 2000 fits the first and not the second. The axis in the template arguments
// must match the key's name, since DelayAxisOf picks the axis by name elsewhere.
std::vector<KeyInfo> GenlockKeys() {
    using V = GenlockValues;
    constexpr auto genlock = &PageRecords::genlock;
    return {
        {.name = "genlock.reference",
         .page = P::Genlock,
         .group = G::Genlock,
         .caption = "Ref-in",
         .kind = K::Text,
         .reads = {property::kReferenceSignal},
         .text =
             [](const PageRecords& r) {
                 return ReferenceSignalText(r.genlock.Values().reference);
             }},
        // "Self-In" is shown only.
        {.name = "genlock.mode",
         .page = P::Genlock,
         .group = G::Genlock,
         .caption = "Genlock Mode",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kGenlockState},
         .choices = ShownOnly(ModelChoices(GenlockModeText), {2}),
         .value = Held<genlock, &V::mode>,
         .presses = GenlockModeButton,
         .narrowedBy = GenlockModeNarrowedBy},
        // Its row is hidden on this model.
        {.name = "genlock.termination",
         .page = P::Genlock,
         .group = G::Genlock,
         .caption = "Ref-in Termination",
         .kind = K::Option,
         .writable = false,
         .reads = {property::kReferenceTermination},
         .choices = ModelChoices(TerminationText),
         .value = Held<genlock, &V::termination>,
         .presses = NoButton},
        // Up to the reference's total lines and pixel clocks per line; 0
        // while free-running, and horizontally while the output format
        // cannot lock to the reference.
        {.name = "genlock.vertical-delay",
         .page = P::Genlock,
         .group = G::Genlock,
         .caption = "V Sync Delay [H]",
         .kind = K::Number,
         .writable = true,
         .reads = {property::kSyncDelays},
         .minimum = 0,
         .maximum = 0xFFFF,
         .value = Delay<kVerticalDelay>,
         .maximumNow = DelayLimit<kVerticalDelay>,
         .type = TypeDelay<kVerticalDelay>,
         .narrowedBy = DelayNarrowedBy<kVerticalDelay>},
        {.name = "genlock.horizontal-delay",
         .page = P::Genlock,
         .group = G::Genlock,
         .caption = "H Sync Delay [Clock]",
         .kind = K::Number,
         .writable = true,
         .reads = {property::kSyncDelays},
         .minimum = 0,
         .maximum = 0xFFFF,
         .value = Delay<kHorizontalDelay>,
         .maximumNow = DelayLimit<kHorizontalDelay>,
         .type = TypeDelay<kHorizontalDelay>,
         .narrowedBy = DelayNarrowedBy<kHorizontalDelay>},
    };
}

// MuteText takes a code alone and goes straight to ChoicesByCode; the other texts also depend on
// the model and go through ModelChoices. Code 4 of the source stays in the list for display but
// cannot be set.
std::vector<KeyInfo> AudioKeys() {
    using V = AudioValues;
    constexpr auto audio = &PageRecords::audio;
    return {
        {.name = "audio.mute",
         .page = P::Audio,
         .group = G::Audio,
         .caption = "Audio Mute",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kAudioMute},
         .choices = ChoicesByCode(0, 254, MuteText),
         .value = Held<audio, &V::mute>,
         .presses = OneButton<audio, &AudioSettings::StepMute>},
        // "Mix Audio" is shown only.
        {.name = "audio.source",
         .page = P::Audio,
         .group = G::Audio,
         .caption = "Audio Source",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kAudioSource},
         .choices = ShownOnly(ModelChoices(AudioSourceText), {4}),
         .value = Held<audio, &V::source>,
         .presses = OneButton<audio, &AudioSettings::StepSource>,
         .narrowedBy = AudioSourceNarrowedBy},
        {.name = "audio.level-standard",
         .page = P::Audio,
         .group = G::Audio,
         .caption = "Audio Level",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kAudioLevelStandard},
         .choices = ModelChoices(LevelStandardText),
         .value = Held<audio, &V::levelStandard>,
         .presses = OneButton<audio, &AudioSettings::StepLevelStandard>},
    };
}

// The four rows name one common source, kProcAmp, so what tells them apart is the row in the
// template arguments. It has to agree with the key's name, because PictureRowOf derives the same
// row from that name. Typing goes to movedPicture and leaves the loaded record alone.
std::vector<KeyInfo> PictureKeys() {
    return {
        {.name = "picture.brightness",
         .page = P::Picture,
         .group = G::Picture,
         .caption = "Brightness",
         .kind = K::Number,
         .writable = true,
         .reads = {kProcAmp},
         .minimum = 0,
         .maximum = 0xFF,
         .value = PictureValue<kBrightness>,
         .maximumNow = FullPicture,
         .type = MovePicture<kBrightness>},
        {.name = "picture.contrast",
         .page = P::Picture,
         .group = G::Picture,
         .caption = "Contrast",
         .kind = K::Number,
         .writable = true,
         .reads = {kProcAmp},
         .minimum = 0,
         .maximum = 0xFF,
         .value = PictureValue<kContrast>,
         .maximumNow = FullPicture,
         .type = MovePicture<kContrast>},
        {.name = "picture.hue",
         .page = P::Picture,
         .group = G::Picture,
         .caption = "Hue",
         .kind = K::Number,
         .writable = true,
         .reads = {kProcAmp},
         .minimum = 0,
         .maximum = 0xFF,
         .value = PictureValue<kHue>,
         .maximumNow = FullPicture,
         .type = MovePicture<kHue>},
        {.name = "picture.saturation",
         .page = P::Picture,
         .group = G::Picture,
         .caption = "Saturation",
         .kind = K::Number,
         .writable = true,
         .reads = {kProcAmp},
         .minimum = 0,
         .maximum = 0xFF,
         .value = PictureValue<kSaturation>,
         .maximumNow = FullPicture,
         .type = MovePicture<kSaturation>},
    };
}

// The choices come from the option tables, so an option added there within codes 0 to 254 appears
// here without a change to the row.
std::vector<KeyInfo> SystemKeys() {
    using V = SystemValues;
    constexpr auto system = &PageRecords::system;
    return {
        {.name = "system.osd-hide",
         .page = P::System,
         .group = G::System,
         .caption = "OSD Hide Mode",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kOsdHide},
         .choices = SettingChoices(OsdHideOptions()),
         .value = Held<system, &V::osdHide>,
         .presses = OneButton<system, &SystemSettings::StepOsdHide>},
        {.name = "system.no-signal",
         .page = P::System,
         .group = G::System,
         .caption = "No Signal Mode",
         .kind = K::Option,
         .writable = true,
         .reads = {property::kNoSignal},
         .choices = SettingChoices(NoSignalOptions()),
         .value = Held<system, &V::noSignal>,
         .presses = OneButton<system, &SystemSettings::StepNoSignal>},
    };
}

// The pages in the order of the window's.
std::vector<KeyInfo> BuildKeys() {
    std::vector<KeyInfo> keys;
    for (auto page : {InfoKeys, VideoKeys, GenlockKeys, AudioKeys, PictureKeys, SystemKeys}) {
        // Each call returns a temporary vector, so its rows can be moved out. The order of the
        // list is the order in which Keys() and EveryKey() present the pages.
        std::ranges::move(page(), std::back_inserter(keys));
    }
    return keys;
}

} // namespace

std::span<const KeyInfo> Keys() {
    // Initialised once, at the first call, even when several threads arrive together. The vector
    // does not grow afterwards, which is what lets other code keep pointers and references to its
    // rows.
    static const std::vector<KeyInfo> keys = BuildKeys();
    return keys;
}

std::span<const KeyInfo* const> EveryKey() {
    // Holds addresses of the rows in Keys(), in the same order, and owns none of them. They stay
    // good because that vector is static as well and is never resized.
    static const std::vector<const KeyInfo*> every = [] {
        std::vector<const KeyInfo*> entries;
        for (const KeyInfo& key : Keys()) {
            entries.push_back(&key);
        }
        return entries;
    }();
    return every;
}

// The name must match exactly, including case; an unknown name gives null, which the caller has to
// check.
const KeyInfo* FindKey(std::string_view name) {
    for (const KeyInfo& key : Keys()) {
        if (key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

const KeyInfo& FirmwareKey() {
    // The result of the search is dereferenced without a test, so the catalogue must contain a
    // Text key whose first read is kFirmware. Looking at the property and not the name keeps this
    // independent of how the key is called.
    static const KeyInfo& firmware = *std::ranges::find_if(Keys(), [](const KeyInfo& key) {
        return key.kind == KeyKind::Text && !key.reads.empty() &&
               key.reads.front() == box::property::kFirmware;
    });
    return firmware;
}

// Texts are tried over all choices before numbers, so a value that is both one choice's text and
// another's code means the text. For video.control-mode, " usb " is trimmed and matches "USB"
// without regard to case. Choices that are only shown are found as well, so a caller about to
// write still has to ask Settable.
std::optional<std::uint8_t> ChoiceByValue(const KeyInfo& key, const QString& value) {
    const QString wanted = value.trimmed();
    for (const KeyChoice& choice : key.choices) {
        if (choice.text.compare(wanted, Qt::CaseInsensitive) == 0) {
            return choice.code;
        }
    }
    bool isNumber = false;
    // The number is compared at full width, so 258 does not wrap round to match code 2. Empty
    // text, a minus sign or trailing letters make the conversion fail and give no choice.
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

// Three things are needed: the key is writable, the code is among its choices, and that choice is
// not marked as shown only. Number keys list no choices, so the answer for them is false.
bool KeyInfo::Settable(std::uint8_t code) const {
    return writable && std::ranges::any_of(choices, [code](const KeyChoice& choice) {
               return choice.code == code && choice.settable;
           });
}

// Gives the word that stands before the dot in the page's key names. The empty string is reached
// only by a value outside the enumeration.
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

// Choices that are only shown count too, since the box may report them. An unknown code gives no
// text, which stays distinct from a choice whose text is empty.
std::optional<QString> ChoiceText(const KeyInfo& key, std::uint8_t code) {
    for (const KeyChoice& choice : key.choices) {
        if (choice.code == code) {
            return choice.text;
        }
    }
    return std::nullopt;
}

} // namespace centre::settings
