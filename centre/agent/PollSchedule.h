#pragma once
// When the agent polls the box: every `interval` (3 s, the window's poll
// timer), on a fixed beat. A poll that ran late (a slow box) does not bring
// a burst of catch-up polls: the next beat after now is taken. The clock is
// given from outside so that a test can move time by hand.

#include <chrono>
#include <functional>

namespace agent {

inline constexpr std::chrono::milliseconds kPollInterval{3000};

class PollSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit PollSchedule(std::chrono::milliseconds interval = kPollInterval,
                          Now now = &Clock::now);

    bool Due() const;
    // Time until the next poll, 0 when it is due.
    std::chrono::milliseconds Left() const;
    // The poll ran: the next one is the first beat after now.
    void Ran();

private:
    std::chrono::milliseconds m_interval;
    Now m_now;
    Clock::time_point m_next;
};

} // namespace agent
