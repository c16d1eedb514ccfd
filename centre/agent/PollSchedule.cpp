#include "PollSchedule.h"

#include <utility>

namespace agent {

PollSchedule::PollSchedule(std::chrono::milliseconds interval, Now now)
    : m_interval(interval), m_now(std::move(now)), m_next(m_now() + m_interval) {}

bool PollSchedule::Due() const {
    return m_now() >= m_next;
}

std::chrono::milliseconds PollSchedule::Left() const {
    const auto now = m_now();
    if (now >= m_next) {
        return std::chrono::milliseconds(0);
    }
    // Rounded up, so that a wait of Left() never wakes just before the beat.
    return std::chrono::ceil<std::chrono::milliseconds>(m_next - now);
}

void PollSchedule::Ran() {
    const auto now = m_now();
    if (m_next <= now) {
        m_next += ((now - m_next) / m_interval + 1) * m_interval;
    }
}

} // namespace agent
