#pragma once
// The time the link measures its time-outs with and sleeps on. The program
// uses the steady clock; tests and the simulated loader can share a manual
// clock that only moves when someone sleeps on it, so a 20 s time-out takes
// no real time.

#include <atomic>
#include <chrono>

namespace updater {

class IspClock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IspClock() = default;
    virtual TimePoint Now() const = 0;
    // Blocks until `when` (returns at once when it has passed).
    virtual void SleepUntil(TimePoint when) = 0;
    void SleepFor(Duration length) { SleepUntil(Now() + length); }
};

class SteadyIspClock final : public IspClock {
public:
    TimePoint Now() const override;
    void SleepUntil(TimePoint when) override;
};

// Starts at the steady clock's epoch; SleepUntil moves it forward at once.
// Safe to read from any thread; one thread sleeps on it at a time.
class ManualIspClock final : public IspClock {
public:
    TimePoint Now() const override;
    void SleepUntil(TimePoint when) override;

private:
    std::atomic<Duration::rep> m_ticks{0};
};

} // namespace updater
