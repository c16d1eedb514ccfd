#include "VideoSettings.h"

#include "OutputFormatTable.h"
#include "StepRule.h"
#include "VideoSettingTables.h"

#include <array>

namespace centre {

namespace {

// Properties of the page: id, and the lengths read and written.
constexpr std::uint8_t kInputSourceId = 3;
constexpr std::uint8_t kOutputFormatId = 4;
constexpr std::uint8_t kOutputColorId = 13;
constexpr std::uint8_t kAspectId = 15;
constexpr std::uint8_t kReferenceId = 25;
constexpr std::uint8_t kGenlockId = 26;
constexpr std::uint8_t kLevelBId = 29;
constexpr std::uint8_t kControlModeId = 38;
constexpr std::uint8_t kSuperResId = 53;
// Super resolution is read at index 0 and written at index 1.
constexpr std::uint8_t kSuperResWriteIndex = 1;

constexpr std::size_t kSettingLength = 2;
constexpr std::size_t kReferenceLength = 30;
constexpr std::size_t kGenlockLength = 3;
constexpr std::size_t kReferenceHundredths = 5;

constexpr std::uint8_t kControlByDipSwitch = 1;
constexpr std::uint8_t kControlByUsb = 0;

using SettingBytes = std::array<std::uint8_t, kSettingLength>;

} // namespace

VideoSettingsLoad VideoSettings::LoadSettingsPage(BoxAccess& box, std::uint8_t model) {
    VideoSettingsLoad load;
    std::array<std::uint8_t, kReferenceLength> reference{};
    if (box.Read(kReferenceId, 0, reference)) {
        m_values.reference.fractional = reference[kReferenceHundredths] != 0;
    }

    std::array<std::uint8_t, kGenlockLength> genlock{};
    if (box.Read(kGenlockId, 0, genlock)) {
        m_values.reference.mode = genlock[0];
        m_values.reference.format = genlock[1];
    }

    SettingBytes controlMode{};
    if (box.Read(kControlModeId, 0, controlMode) &&
        (controlMode[0] == kControlByDipSwitch || controlMode[0] == kControlByUsb)) {
        m_values.controlMode = controlMode[0];
        load.controlMode = true;
    }

    SettingBytes input{};
    if (box.Read(kInputSourceId, 0, input)) {
        m_values.inputCode = input[0];
    }
    if (const InputSourceRecord* record = FindInputSourceByCode(model, m_values.inputCode)) {
        m_values.inputIndex = record->index;
        load.inputFound = true;
    }

    SettingBytes format{};
    if (box.Read(kOutputFormatId, 0, format)) {
        m_values.formatClass = format[1];
        m_values.formatIndex = FormatIndexFromCode(format[0], format[1], m_values.formatIndex);
    }
    if (const OutputFormatRecord* record = FindOutputFormat(model, m_values.formatIndex)) {
        m_values.formatIndex = record->index;
        load.formatFound = true;
    }

    // No colour record has code 0, so a failed read changes nothing.
    SettingBytes color{};
    box.Read(kOutputColorId, 0, color);
    if (const OutputColorRecord* record = FindOutputColorByCode(model, color[0])) {
        m_values.colorIndex = record->index;
        load.colorFound = true;
    }
    return load;
}

VideoPictureLoad VideoSettings::LoadPicturePage(BoxAccess& box) {
    VideoPictureLoad load;
    SettingBytes superRes{};
    if (box.Read(kSuperResId, 0, superRes)) {
        m_values.superRes = superRes[0];
    }

    SettingBytes levelB{};
    if (box.Read(kLevelBId, 0, levelB)) {
        m_values.levelB = levelB[0];
        load.levelB = true;
    }

    SettingBytes aspect{};
    if (box.Read(kAspectId, 0, aspect)) {
        m_values.aspect = aspect[0];
        m_values.aspectKnown = true;
    }
    return load;
}

void VideoSettings::ApplySettingsPage(BoxAccess& box, std::uint8_t model) {
    if (!m_values.aspectKnown) {
        // Write back the box's own aspect ratio, not a value the user never saw.
        SettingBytes aspect{};
        if (box.Read(kAspectId, 0, aspect)) {
            m_values.aspect = aspect[0];
            m_values.aspectKnown = true;
        }
    }
    if (m_values.aspectKnown) {
        WriteAspect(box);
    }
    if (const OutputColorRecord* record = FindOutputColorByIndex(model, m_values.colorIndex)) {
        box.Write(kOutputColorId, 0, std::array{record->code});
    }
    if (const InputSourceRecord* record = FindInputSourceByIndex(model, m_values.inputIndex)) {
        box.Write(kInputSourceId, 0, std::array{record->code});
    }
    if (const OutputFormatRecord* record = FindOutputFormat(model, m_values.formatIndex)) {
        box.Write(kOutputFormatId, 0, std::array{record->code, m_values.formatClass});
    }
}

void VideoSettings::ApplyPicturePage(BoxAccess& box) const {
    box.Write(kSuperResId, kSuperResWriteIndex, std::array{m_values.superRes});
    box.Write(kLevelBId, 0, std::array{m_values.levelB});
    WriteAspect(box);
}

void VideoSettings::WriteAspect(BoxAccess& box) const {
    box.Write(kAspectId, 0, std::array{m_values.aspect});
}

void VideoSettings::StepInputSource() {
    m_values.inputIndex = NextOption(m_values.inputIndex, 0, kLastInputIndex);
}

void VideoSettings::StepOutputColor() {
    const std::uint8_t last =
        m_values.formatClass == kUhdFormatClass ? kLastColorIndexUhd : kLastColorIndex;
    m_values.colorIndex = NextOption(m_values.colorIndex, 0, last);
}

void VideoSettings::StepSuperRes() {
    m_values.superRes = NextOption(m_values.superRes, 0, kLastSuperRes);
}

void VideoSettings::StepAspect() {
    m_values.aspect = NextOption(m_values.aspect, 0, kLastAspect);
    m_values.aspectKnown = true;
}

void VideoSettings::StepLevelB() {
    m_values.levelB = NextOption(m_values.levelB, 0, kLastLevelB);
}

bool VideoSettings::StepOutputFormat(StepDirection direction, std::uint32_t firmware) {
    const OutputFormatStep step = NextOutputFormat({m_values.formatIndex, m_values.formatClass},
                                                   direction, firmware, m_values.reference);
    m_values.formatIndex = step.choice.index;
    m_values.formatClass = step.choice.formatClass;
    // "YUV420" goes out only with the 3840x2160 class; leaving it falls back
    // to "YUV422".
    if (step.classCleared && m_values.colorIndex == kYuv420Index) {
        m_values.colorIndex = kYuv422Index;
        return true;
    }
    return false;
}

std::optional<OutputFormatChoice> VideoSettings::ReachableFormat(std::uint8_t index,
                                                                 std::uint32_t firmware) const {
    std::optional<OutputFormatChoice> choice = ChooseFormatDirectly(index, firmware);
    if (!choice) {
        return std::nullopt;
    }
    if (m_values.reference.mode == 1) {
        std::uint8_t filtered = index;
        if (!ReferenceFilter(filtered, m_values.reference) || filtered != index) {
            return std::nullopt;
        }
    }
    return choice;
}

void VideoSettings::ChooseOutputFormat(OutputFormatChoice choice) {
    m_values.formatIndex = choice.index;
    m_values.formatClass = choice.formatClass;
    if (choice.formatClass != kUhdFormatClass && m_values.colorIndex == kYuv420Index) {
        m_values.colorIndex = kYuv422Index;
    }
}

bool VideoSettings::ColorSelectable(std::uint8_t colorIndex, std::uint8_t formatClass) {
    return colorIndex <= (formatClass == kUhdFormatClass ? kLastColorIndexUhd : kLastColorIndex);
}

void VideoSettings::SetAspect(std::uint8_t code) {
    m_values.aspect = code;
    m_values.aspectKnown = true;
}

} // namespace centre
