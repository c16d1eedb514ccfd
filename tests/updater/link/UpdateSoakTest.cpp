// Many updates against random fault schedules on the manual clock: an update
// never reports PASS unless the chip's flash holds the image, a clean
// schedule always passes, and nothing hangs (the run is bounded by the
// test's time-out in CTest).

#include "IspRig.h"

#include <gtest/gtest.h>

namespace updater::test {
namespace {

constexpr int kRounds = 400;

sim::Fault RandomFault(std::mt19937& random, std::uint32_t lastPacket) {
    static constexpr sim::FaultKind kKinds[] = {sim::FaultKind::Short, sim::FaultKind::Checksum,
                                                sim::FaultKind::Stale, sim::FaultKind::Silent,
                                                sim::FaultKind::Unplug};
    sim::Fault fault;
    fault.kind = kKinds[random() % std::size(kKinds)];
    fault.packet = 1 + random() % lastPacket;
    fault.phase = random() % 8 == 0 ? sim::FaultPhase::Connect : sim::FaultPhase::Update;
    return fault;
}

TEST(UpdateSoak, NeverPassesWithoutTheImageInFlash) {
    std::mt19937 random(20261215);
    int passed = 0;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t size = 1 + random() % (random() % 4 == 0 ? 20000 : 600);
        const auto packets = static_cast<std::uint32_t>(2 * (3 + size / kChunkSize) + 8);
        sim::SimLoaderSettings settings;
        settings.latency = std::chrono::microseconds(random() % 3000);
        settings.erase = std::chrono::milliseconds(random() % 3000);
        const int faultCount = static_cast<int>(random() % 4);
        for (int i = 0; i < faultCount; ++i) {
            settings.faults.push_back(RandomFault(random, packets));
        }
        IspRig rig(settings);
        if (!rig.Connect()) {
            EXPECT_NE(faultCount, 0);
            EXPECT_FALSE(rig.session.IsOpen());
            ++failed;
            continue;
        }
        const auto image = PatternImage(size, static_cast<unsigned>(round));
        rig.LoadImage(image);
        rig.checksumStore.enabled = random() % 2 == 0;
        const bool pass = rig.Update();
        if (pass) {
            ++passed;
            EXPECT_EQ(rig.FlashArea(0, size), image);
            EXPECT_EQ(rig.report.outcomes, std::vector<bool>{true});
        } else {
            ++failed;
            EXPECT_NE(faultCount, 0);
            EXPECT_EQ(rig.report.outcomes, std::vector<bool>{false});
        }
        EXPECT_TRUE(rig.ProtocolErrors().empty());
    }
    // The schedule is meant to give both outcomes plenty of times.
    EXPECT_GT(passed, kRounds / 4);
    EXPECT_GT(failed, kRounds / 10);
}

} // namespace
} // namespace updater::test
