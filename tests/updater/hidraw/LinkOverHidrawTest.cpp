// The link's waits through the real poll() of an emulated hidraw node: a
// reply that never comes ends the wait at the link's time-out and not
// before, and every such case ends as it does on the simulated bus, trace
// lines and messages included.

#include "CaseNames.h"
#include "EmulatedLoaderBed.h"
#include "HidIspBus.h"
#include "HidrawCommandFixture.h"
#include "IspSession.h"
#include "link/IspRig.h"
#include "link/RecordingIspReport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace updater::test {
namespace {

using namespace std::chrono_literals;

// Short waits, so that a reply that never comes costs little real time.
constexpr LinkTimeouts kShortWaits{300ms, 400ms, 10ms, 100ms};

struct SessionEnd {
    bool connected = false;
    bool updated = false;
    IspFailure failure = IspFailure::None;
    std::vector<std::string> traces;
    std::vector<std::string> messages;
    std::chrono::steady_clock::duration took{};
};

// Connect, and update with a 1000-byte image when connected, on real time.
SessionEnd ConnectAndUpdate(IspBus& bus, const ConfigIni& config) {
    SteadyIspClock clock;
    RecordingIspReport report;
    IspSession session(bus, clock, report, kShortWaits);
    ImageSlots images;
    FlashLayout layout;
    ChecksumStore checksumStore;
    SessionEnd end;
    const auto started = std::chrono::steady_clock::now();
    end.connected = session.FindHidDevice() && session.BeginCommand(isp::kGetVersion) &&
                    session.RunConnectSequence(config.Load(), layout, images, checksumStore);
    if (end.connected) {
        const auto image = PatternImage(1000);
        std::copy(image.begin(), image.end(), images.aprom.buffer.begin());
        images.aprom.record.size = static_cast<std::uint32_t>(image.size());
        images.aprom.record.checksum = ImageChecksum(image);
        end.updated = session.BeginCommand(isp::kUpdateAprom) &&
                      session.RunUpdateSequence(images.aprom, checksumStore);
        session.EndUpdate(end.updated);
    }
    end.failure = session.LastFailure();
    end.took = std::chrono::steady_clock::now() - started;
    if (session.IsOpen()) {
        session.Disconnect();
    }
    end.traces = report.traces;
    end.messages = report.messages;
    return end;
}

struct SilentCase {
    const char* name;
    const char* settings; // appended to kFastLoader
    bool connected;
    bool updated;
    IspFailure failure;
    int waits; // reply waits that run out
};

using test_support::PrintTo;

class SilentReplyOverHidraw : public HidrawCommandTest,
                              public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentReplyOverHidraw, EndsAsOnTheSimulatedBusAfterTheLinksWait) {
    const SilentCase& row = GetParam();
    const auto settings = LoaderSettings(kFastLoader + "," + row.settings);
    const ConfigIni config(folder / "config.ini");

    SteadyIspClock clock;
    sim::SimIspBus simulatedBus(settings, clock);
    const SessionEnd simulated = ConnectAndUpdate(simulatedBus, config);

    bed.AddLoader(settings);
    HidIspBus hidBus;
    const SessionEnd overHidraw = ConnectAndUpdate(hidBus, config);

    EXPECT_EQ(overHidraw.connected, row.connected);
    EXPECT_EQ(overHidraw.updated, row.updated);
    EXPECT_EQ(overHidraw.failure, row.failure);
    EXPECT_EQ(overHidraw.connected, simulated.connected);
    EXPECT_EQ(overHidraw.updated, simulated.updated);
    EXPECT_EQ(overHidraw.failure, simulated.failure);
    EXPECT_EQ(overHidraw.traces, simulated.traces);
    EXPECT_EQ(overHidraw.messages, simulated.messages);
    EXPECT_GE(overHidraw.took, row.waits * kShortWaits.reply);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SilentReplyOverHidraw,
    ::testing::Values(
        SilentCase{"FirstSyncOfConnectIsSentAgain", "fault=silent@connect:1", true, true,
                   IspFailure::None, 1},
        SilentCase{"SyncBeforeTheVersion", "fault=silent@connect:3", false, false,
                   IspFailure::Timeout, 1},
        SilentCase{"SyncOfTheUpdate", "fault=silent@1", true, false, IspFailure::Timeout, 1},
        SilentCase{"UpdateContinuation", "fault=silent@7", true, false, IspFailure::Timeout, 1}),
    test_support::RowName);

TEST_F(HidrawCommandTest, AReplyThatNeverComesTimesOutAtTheLinksWaitInTheRealPoll) {
    bed.AddLoader(LoaderSettings(kFastLoader + ",fault=silent@connect:1"));
    HidIspBus bus;
    SteadyIspClock clock;
    RecordingIspReport report;
    IspSession session(bus, clock, report, kShortWaits);
    ASSERT_TRUE(session.FindHidDevice());
    ASSERT_TRUE(session.BeginCommand(isp::kGetVersion));

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.SyncPacketNumber());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(session.LastFailure(), IspFailure::Timeout);
    EXPECT_EQ(session.Link().LinkStatus(), kLinkTimeout);
    EXPECT_GE(waited, kShortWaits.reply);
    RecordProperty(
        "waited_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    // The next request is answered: the loader was silent once, not gone.
    EXPECT_TRUE(session.SyncPacketNumber());
}

} // namespace
} // namespace updater::test
