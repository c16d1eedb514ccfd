#include "SystemSettings.h"

#include "StepRule.h"

namespace centre {

namespace {

constexpr std::uint8_t kOsdHideId = 21;
constexpr std::uint8_t kNoSignalId = 51;
constexpr std::uint8_t kCommandId = 1;
constexpr std::uint8_t kHardwareResetCommand = 1;

} // namespace

SystemLoad SystemSettings::Load(BoxAccess& box) {
    m_values.lock = 0;
    m_bLoaded = true;
    SystemLoad load;
    std::array<std::uint8_t, 2> answer{};
    if (box.Read(kNoSignalId, 0, answer)) {
        m_values.noSignal = answer[0];
        load.noSignal = true;
    }
    if (box.Read(kOsdHideId, 0, answer)) {
        m_values.osdHide = answer[0];
        load.osdHide = true;
    }
    return load;
}

void SystemSettings::Apply(BoxAccess& box) const {
    if (!m_bLoaded) {
        return;
    }
    box.Write(kOsdHideId, 0, std::array{m_values.osdHide});
    box.Write(kNoSignalId, 0, std::array{m_values.noSignal});
}

void SystemSettings::HardwareReset(BoxAccess& box) {
    box.Write(kCommandId, 0, std::array{kHardwareResetCommand});
}

void SystemSettings::StepOsdHide() {
    m_values.osdHide = NextOption(m_values.osdHide, 0, kOsdHideLast);
}

void SystemSettings::StepNoSignal() {
    m_values.noSignal = NextOption(m_values.noSignal, 0, kNoSignalLast);
}

void SystemSettings::StepLock() {
    m_values.lock = NextOption(m_values.lock, 0, kLockLast);
}

} // namespace centre
