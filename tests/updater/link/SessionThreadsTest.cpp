// The session used as the window uses it: the update on a worker thread, on
// real time, while the user-interface thread disconnects or a plug notice
// arrives. Nothing waits for a long exchange to finish.

#include "IspRig.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

namespace updater::test {
namespace {

using namespace std::chrono_literals;

// The simulated loader on the steady clock with a long erase, so that an
// update is surely running when the test acts.
struct RealTimeRig {
    RealTimeRig() : bus(Settings(), clock), session(bus, clock, report) {}

    static sim::SimLoaderSettings Settings() {
        sim::SimLoaderSettings settings;
        settings.erase = 10s;
        return settings;
    }

    bool Connect() {
        return session.FindHidDevice() && session.BeginCommand(isp::kGetVersion) &&
               session.RunConnectSequence(config.Load(), layout, images, checksumStore);
    }

    void LoadImage(const std::vector<std::uint8_t>& image) {
        std::copy(image.begin(), image.end(), images.aprom.buffer.begin());
        images.aprom.record.size = static_cast<std::uint32_t>(image.size());
        images.aprom.record.checksum = ImageChecksum(image);
    }

    // Starts an update on a worker thread, as the window's Start does, and
    // returns once it holds the link in the erase wait (the bar has moved).
    std::future<bool> StartUpdate() {
        const std::size_t barMoves = report.BarMoves();
        if (!session.BeginCommand(isp::kUpdateAprom)) {
            return {};
        }
        auto worker = std::async(std::launch::async, [this] {
            const bool passed = session.RunUpdateSequence(images.aprom, checksumStore);
            session.EndUpdate(passed);
            return passed;
        });
        const auto started = std::chrono::steady_clock::now();
        while (report.BarMoves() == barMoves && std::chrono::steady_clock::now() - started < 5s) {
            std::this_thread::sleep_for(5ms);
        }
        return worker;
    }

    TempFolder folder;
    SteadyIspClock clock;
    sim::SimIspBus bus;
    RecordingIspReport report;
    IspSession session;
    ConfigIni config{folder.Write("config.ini", IspRig::DefaultConfig())};
    ImageSlots images;
    FlashLayout layout;
    ChecksumStore checksumStore;
};

TEST(SessionThreads, DisconnectDuringTheEraseWaitStopsTheUpdateSoon) {
    RealTimeRig rig;
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(4096));

    const auto started = std::chrono::steady_clock::now();
    auto worker = rig.StartUpdate();
    ASSERT_TRUE(worker.valid());
    // The worker holds the link: the disconnect is left to it.
    EXPECT_FALSE(rig.session.Disconnect());
    EXPECT_FALSE(rig.session.FindHidDevice());
    EXPECT_TRUE(rig.session.IsLinkInUse());

    ASSERT_EQ(worker.wait_for(3s), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(rig.session.IsOpen());
    EXPECT_FALSE(rig.session.IsConnected());
    EXPECT_EQ(rig.report.DisconnectCount(), 1);
    EXPECT_EQ(rig.bus.Inspect([](const auto& loader) { return loader.LetGoCount(); }), 1);
}

// A verify asked for while an update runs is refused and keeps what the
// last verify found: the window still shows that block.
TEST(SessionThreads, VerifyRefusedWhileAnUpdateRunsKeepsTheLastDifferingBlock) {
    RealTimeRig rig;
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(4096)); // the chip's flash is erased: block 0 differs
    ASSERT_TRUE(rig.session.BeginCommand(isp::kReadChecksum));
    ASSERT_FALSE(rig.session.RunVerifySequence(rig.images.aprom));
    ASSERT_TRUE(rig.session.LastDifferingBlock().has_value());
    const BlockDifference found = *rig.session.LastDifferingBlock();

    auto worker = rig.StartUpdate();
    ASSERT_TRUE(worker.valid());
    EXPECT_TRUE(rig.session.IsLinkInUse());
    EXPECT_FALSE(rig.session.RunVerifySequence(rig.images.aprom));
    const std::optional<BlockDifference> kept = rig.session.LastDifferingBlock();
    // The update is stopped before anything is checked, so it ends soon.
    EXPECT_FALSE(rig.session.Disconnect());
    ASSERT_EQ(worker.wait_for(3s), std::future_status::ready);
    EXPECT_FALSE(worker.get());

    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->start, found.start);
    EXPECT_EQ(kept->length, found.length);
    EXPECT_EQ(kept->deviceSum, found.deviceSum);
    EXPECT_EQ(kept->imageSum, found.imageSum);
}

TEST(SessionThreads, UnplugMidUpdateIsAnnouncedAndEndsTheUpdate) {
    sim::SimLoaderSettings settings;
    settings.faults = {{sim::FaultKind::Unplug, 9}};
    IspRig rig(settings);
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<hid::HidPlugEvent> events;
    auto watch = rig.bus.WatchPlugs([&](const hid::HidPlugEvent& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
        arrived.notify_all();
    });
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(1000));

    EXPECT_FALSE(rig.Update());
    EXPECT_EQ(rig.session.LastFailure(), IspFailure::DeviceGone);

    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, 5s, [&] { return !events.empty(); }));
    EXPECT_EQ(events.front().kind, hid::HidPlugEvent::Kind::Removed);
    EXPECT_EQ(events.front().path, sim::kSimDevicePath);
    const auto event = events.front();
    lock.unlock();
    EXPECT_EQ(rig.session.HandlePlugEvent(event), PlugAction::PluggedOut);
    EXPECT_FALSE(rig.session.IsOpen());
    EXPECT_EQ(rig.report.disconnects, 1);
}

} // namespace
} // namespace updater::test
