#include "VideoSettings.h"

#include "OutputFormatTable.h"
#include "StepRule.h"
#include "VideoSettingTables.h"

#include "BoxProtocol.h"

#include <array>

namespace centre {

namespace {

constexpr std::size_t kGenlockLength = 3;
constexpr std::size_t kReferenceHundredths = 5;

using SettingBytes = std::array<std::uint8_t, box::property::kSettingLength>;

} // namespace

VideoSettingsLoad VideoSettings::LoadSettingsPage(BoxAccess& box, std::uint8_t model) {
    VideoSettingsLoad load;
    std::array<std::uint8_t, box::property::kRecordLength> reference{};
    if (box.Read(box::property::kReferenceSignal, 0, reference)) {
        m_values.reference.fractional = reference[kReferenceHundredths] != 0;
    }

    std::array<std::uint8_t, kGenlockLength> genlock{};
    if (box.Read(box::property::kGenlockState, 0, genlock)) {
        m_values.reference.mode = genlock[0];
        m_values.reference.format = genlock[1];
    }

    SettingBytes controlMode{};
    if (box.Read(box::property::kControlMode, 0, controlMode) &&
        (controlMode[0] == box::kControlByDipSwitch || controlMode[0] == box::kControlByUsb)) {
        m_values.controlMode = controlMode[0];
        load.controlMode = true;
    }

    SettingBytes input{};
    if (box.Read(box::property::kInputSource, 0, input)) {
        m_values.inputCode = input[0];
    }
    if (const InputSourceRecord* record = FindInputSourceByCode(model, m_values.inputCode)) {
        m_values.inputIndex = record->index;
        load.inputFound = true;
    }

    SettingBytes format{};
    if (box.Read(box::property::kOutputFormat, 0, format)) {
        m_values.formatClass = format[1];
        m_values.formatIndex = FormatIndexFromCode(format[0], format[1], m_values.formatIndex);
    }
    if (const OutputFormatRecord* record = FindOutputFormat(model, m_values.formatIndex)) {
        m_values.formatIndex = record->index;
        load.formatFound = true;
    }

    // No colour record has code 0, so a failed read changes nothing.
    SettingBytes color{};
    box.Read(box::property::kOutputColor, 0, color);
    if (const OutputColorRecord* record = FindOutputColorByCode(model, color[0])) {
        m_values.colorIndex = record->index;
        load.colorFound = true;
    }
    return load;
}

VideoPictureLoad VideoSettings::LoadPicturePage(BoxAccess& box) {
    VideoPictureLoad load;
    SettingBytes superRes{};
    if (box.Read(box::property::kSuperResolution, 0, superRes)) {
        m_values.superRes = superRes[0];
    }

    SettingBytes levelB{};
    if (box.Read(box::property::kLevelB, 0, levelB)) {
        m_values.levelB = levelB[0];
        load.levelB = true;
    }

    SettingBytes aspect{};
    if (box.Read(box::property::kAspectRatio, 0, aspect)) {
        m_values.aspect = aspect[0];
        m_values.aspectKnown = true;
    }
    return load;
}

void VideoSettings::ApplySettingsPage(BoxAccess& box, std::uint8_t model) {
    if (!m_values.aspectKnown) {
        // Write back the box's own aspect ratio, not a value the user never saw.
        SettingBytes aspect{};
        if (box.Read(box::property::kAspectRatio, 0, aspect)) {
            m_values.aspect = aspect[0];
            m_values.aspectKnown = true;
        }
    }
    if (m_values.aspectKnown) {
        WriteAspect(box);
    }
    if (const OutputColorRecord* record = FindOutputColorByIndex(model, m_values.colorIndex)) {
        box.Write(box::property::kOutputColor, 0, std::array{record->code});
    }
    if (const InputSourceRecord* record = FindInputSourceByIndex(model, m_values.inputIndex)) {
        box.Write(box::property::kInputSource, 0, std::array{record->code});
    }
    if (const OutputFormatRecord* record = FindOutputFormat(model, m_values.formatIndex)) {
        box.Write(box::property::kOutputFormat, 0, std::array{record->code, m_values.formatClass});
    }
}

void VideoSettings::ApplyPicturePage(BoxAccess& box) const {
    box.Write(box::property::kSuperResolution, box::property::kSuperResolutionWriteIndex,
              std::array{m_values.superRes});
    box.Write(box::property::kLevelB, 0, std::array{m_values.levelB});
    WriteAspect(box);
}

void VideoSettings::WriteAspect(BoxAccess& box) const {
    box.Write(box::property::kAspectRatio, 0, std::array{m_values.aspect});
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

} // namespace centre
