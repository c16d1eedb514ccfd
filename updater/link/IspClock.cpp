#include "IspClock.h"

#include <thread>

namespace updater {

IspClock::TimePoint SteadyIspClock::Now() const {
    return std::chrono::steady_clock::now();
}

void SteadyIspClock::SleepUntil(TimePoint when) {
    std::this_thread::sleep_until(when);
}

IspClock::TimePoint ManualIspClock::Now() const {
    return TimePoint(Duration(m_ticks.load()));
}

void ManualIspClock::SleepUntil(TimePoint when) {
    const auto target = when.time_since_epoch().count();
    auto current = m_ticks.load();
    while (current < target && !m_ticks.compare_exchange_weak(current, target)) {
    }
}

} // namespace updater
