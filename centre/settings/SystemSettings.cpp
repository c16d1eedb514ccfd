#include "SystemSettings.h"

#include "StepRule.h"

#include "BoxProtocol.h"

namespace centre {

SystemLoad SystemSettings::Load(BoxAccess& box) {
    m_values.lock = 0;
    m_bLoaded = true;
    SystemLoad load;
    std::array<std::uint8_t, 2> answer{};
    if (box.Read(box::property::kNoSignal, 0, answer)) {
        m_values.noSignal = answer[0];
        load.noSignal = true;
    }
    if (box.Read(box::property::kOsdHide, 0, answer)) {
        m_values.osdHide = answer[0];
        load.osdHide = true;
    }
    return load;
}

void SystemSettings::Apply(BoxAccess& box) const {
    if (!m_bLoaded) {
        return;
    }
    box.Write(box::property::kOsdHide, 0, std::array{m_values.osdHide});
    box.Write(box::property::kNoSignal, 0, std::array{m_values.noSignal});
}

void SystemSettings::HardwareReset(BoxAccess& box) {
    box.Write(box::property::kCommand, 0, std::array{box::command::kHardwareReset});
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
