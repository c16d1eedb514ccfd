#include "GenlockSettings.h"

#include "GenlockReferenceTable.h"
#include "StepRule.h"

#include "BoxProtocol.h"

#include <algorithm>

namespace centre {

GenlockLoad GenlockSettings::Load(BoxAccess& box) {
    GenlockLoad load;
    // A failed read counts as no signal.
    m_values.reference = {};
    box.Read(box::property::kReferenceSignal, 0, m_values.reference);

    std::array<std::uint8_t, 2> answer{};
    if (box.Read(box::property::kReferenceTermination, 0, answer)) {
        m_values.termination = answer[0];
    }

    answer = {};
    if (box.Read(box::property::kControlMode, 0, answer) && answer[0] <= kModeLocked) {
        load.modeLock = answer[0];
    }

    answer = {};
    if (box.Read(box::property::kOutputFormat, 0, answer)) {
        m_values.outputFormat = answer[0];
    }

    // Byte 2 is not used; byte 3 is the box's own.
    std::array<std::uint8_t, 4> state{};
    if (box.Read(box::property::kGenlockState, 0, state)) {
        m_values.mode = state[0];
        m_values.refFormat = state[1];
    }

    FollowOutputFormat(m_values.outputFormat);

    std::array<std::uint8_t, 4> delays{};
    if (box.Read(box::property::kSyncDelays, 0, delays)) {
        m_values.delays[kVerticalDelay] = static_cast<std::uint16_t>(delays[0] | delays[1] << 8);
        m_values.delays[kHorizontalDelay] = static_cast<std::uint16_t>(delays[2] | delays[3] << 8);
    }
    return load;
}

void GenlockSettings::FollowOutputFormat(std::uint8_t outputCode) {
    m_values.outputFormat = outputCode;
    m_values.compatible = false;
    if (const ReferenceStructure* reference = FindGenlockReference(m_values.refFormat)) {
        m_values.compatible = reference->AcceptsOutput(m_values.outputFormat);
    }
    m_values.limits = LimitsWithMode(m_values.mode);
}

GenlockDelays GenlockSettings::LimitsWithMode(std::uint8_t mode) const {
    // Without a known reference format the limits stay as they were.
    GenlockDelays limits = m_values.limits;
    bool compatible = false;
    if (const ReferenceStructure* reference = FindGenlockReference(m_values.refFormat)) {
        limits = {reference->totalLines, reference->pixelClocks};
        compatible = reference->AcceptsOutput(m_values.outputFormat);
    }
    if (mode == kFreeRun) {
        limits = {0, 0};
    } else if (!compatible) {
        limits[kHorizontalDelay] = 0;
    }
    return limits;
}

GenlockApplied GenlockSettings::Apply(BoxAccess& box, std::optional<GenlockDelays> delays) {
    box.Write(box::property::kReferenceTermination, 0, std::array{m_values.termination});
    box.Write(box::property::kGenlockState, 0, std::array{m_values.mode});
    if (m_values.mode != m_values.appliedMode) {
        m_values.appliedMode = m_values.mode;
        return GenlockApplied::ModeFirst;
    }
    if (!delays) {
        return GenlockApplied::NoDelays;
    }
    TakeDelays(*delays);
    WriteDelays(box, 1);
    return GenlockApplied::DelaysCommitted;
}

GenlockLoad GenlockSettings::RestoreDefaults(BoxAccess& box) {
    box.Write(box::property::kCommand, 0, std::array{box::command::kGenlockDefaults});
    return Load(box);
}

void GenlockSettings::WriteDelays(BoxAccess& box, std::uint8_t commit) const {
    // High byte first, although the box reports them low byte first: the
    // box reads them this way.
    const std::uint16_t v = m_values.delays[kVerticalDelay];
    const std::uint16_t h = m_values.delays[kHorizontalDelay];
    box.Write(box::property::kSyncDelays, 0,
              std::array<std::uint8_t, 5>{
                  static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF),
                  static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h & 0xFF), commit});
}

void GenlockSettings::StepMode() {
    m_values.mode = NextOption(m_values.mode, 0, kModeLastStep);
}

void GenlockSettings::StepTermination() {
    m_values.termination = NextOption(m_values.termination, 0, kTerminationLast);
}

bool GenlockSettings::MoveDelay(GenlockAxis axis, std::uint16_t delay) {
    if (delay == m_values.delays[axis]) {
        return false;
    }
    m_values.delays[axis] = delay;
    return true;
}

void GenlockSettings::TakeDelays(GenlockDelays typed) {
    for (GenlockAxis axis : {kVerticalDelay, kHorizontalDelay}) {
        m_values.delays[axis] = std::min(typed[axis], m_values.limits[axis]);
    }
}

void GenlockSettings::LowerDelay(GenlockAxis axis) {
    if (m_values.delays[axis] > 0) {
        --m_values.delays[axis];
    }
}

void GenlockSettings::RaiseDelay(GenlockAxis axis) {
    std::uint16_t& delay = m_values.delays[axis];
    delay = delay < m_values.limits[axis] ? static_cast<std::uint16_t>(delay + 1)
                                          : m_values.limits[axis];
}

} // namespace centre
