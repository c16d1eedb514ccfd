// The agent's poll beat, on a clock the test moves by hand.
#include "PollSchedule.h"

#include <gtest/gtest.h>

namespace agent {
namespace {

using namespace std::chrono_literals;

struct ManualClock {
    PollSchedule::Clock::time_point now{};
    PollSchedule::Now Reader() {
        return [this] { return now; };
    }
};

TEST(PollSchedule, FirstPollOneIntervalAfterStart) {
    ManualClock clock;
    PollSchedule schedule(3000ms, clock.Reader());
    EXPECT_FALSE(schedule.Due());
    EXPECT_EQ(schedule.Left(), 3000ms);
    clock.now += 2999ms;
    EXPECT_FALSE(schedule.Due());
    EXPECT_EQ(schedule.Left(), 1ms);
    clock.now += 1ms;
    EXPECT_TRUE(schedule.Due());
    EXPECT_EQ(schedule.Left(), 0ms);
}

TEST(PollSchedule, KeepsItsBeatWhenAPollIsLate) {
    ManualClock clock;
    PollSchedule schedule(3000ms, clock.Reader());
    clock.now += 3400ms; // the poll ran 400 ms after its beat
    schedule.Ran();
    EXPECT_EQ(schedule.Left(), 2600ms);
}

TEST(PollSchedule, NoBurstAfterAStall) {
    ManualClock clock;
    PollSchedule schedule(3000ms, clock.Reader());
    clock.now += 10000ms; // three beats missed
    schedule.Ran();
    EXPECT_FALSE(schedule.Due());
    EXPECT_EQ(schedule.Left(), 2000ms);
}

TEST(PollSchedule, LeftRoundsUpSoAWaitNeverWakesEarly) {
    ManualClock clock;
    PollSchedule schedule(3000ms, clock.Reader());
    clock.now += std::chrono::microseconds(2999500);
    EXPECT_EQ(schedule.Left(), 1ms);
}

} // namespace
} // namespace agent
