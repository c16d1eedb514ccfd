// The connect sequence as the loader sees it, and the chips it lets go:
// version 0, device id 0, a device id without a section in config.ini.

#include "CaseNames.h"
#include "IspRig.h"

#include <gtest/gtest.h>

namespace updater::test {
namespace {

TEST(ConnectSequence, AsksInOrderAndSendsTheFlashSize) {
    IspRig rig;
    ASSERT_TRUE(rig.Connect());

    const auto requests = rig.Requests();
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{
        {isp::kSyncPacketNumber, 1}, {isp::kSyncPacketNumber, 3}, {isp::kGetVersion, 5},
        {isp::kGetDeviceId, 7},      {isp::kReadConfig, 9},       {isp::kSendFlashSize, 11}};
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].command, expected[i].first) << i;
        EXPECT_EQ(requests[i].number, expected[i].second) << i;
    }
    // A sync carries its own number as its parameter.
    EXPECT_EQ(ReadLe32(requests[1].payload, 8), 3u);
    EXPECT_EQ(ReadLe32(requests[5].payload, 8), 128u * 1024);
    // Every other request is zero past its code and number.
    for (const std::size_t i : {2u, 3u, 4u}) {
        EXPECT_TRUE(std::all_of(requests[i].payload.begin() + 8, requests[i].payload.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }

    const sim::SimLoaderSettings defaults;
    EXPECT_EQ(rig.session.Chip().ispVersion, defaults.version);
    EXPECT_EQ(rig.session.Chip().words.deviceId, kSimulatedDeviceId);
    EXPECT_EQ(rig.session.Chip().words.config0, defaults.config0);
    EXPECT_FALSE(rig.session.Chip().locked);
    EXPECT_EQ(rig.layout.apromSize, 128u * 1024);
    EXPECT_TRUE(rig.session.IsConnected());
    EXPECT_TRUE(rig.report.Traced("Device ID:10012140"));
    EXPECT_TRUE(rig.report.Traced("Sending APROM size..."));
    EXPECT_TRUE(rig.report.Traced("OK ("));
    EXPECT_TRUE(rig.ProtocolErrors().empty());
}

TEST(ConnectSequence, SecondSyncCoversAFirstBadOne) {
    sim::SimLoaderSettings settings;
    settings.faults = {{sim::FaultKind::Short, 1, sim::FaultPhase::Connect}};
    IspRig rig(settings);
    ASSERT_TRUE(rig.Connect());
    // The short reply advanced the counter: the second sync is number 3.
    const auto requests = rig.Requests();
    EXPECT_EQ(requests[1].command, isp::kSyncPacketNumber);
    EXPECT_EQ(requests[1].number, 3u);
    EXPECT_EQ(ReadLe32(requests[1].payload, 8), 3u);
}

TEST(ConnectSequence, LockedChipIsTraced) {
    sim::SimLoaderSettings settings;
    settings.config0 = 0xFFFFFF7D; // bit 1 clear
    IspRig rig(settings);
    ASSERT_TRUE(rig.Connect());
    EXPECT_TRUE(rig.session.Chip().locked);
    EXPECT_TRUE(rig.report.Traced("Chip is locked"));
}

struct RefusedCase {
    const char* name;
    std::function<void(sim::SimLoaderSettings&)> change;
    IspFailure failure;
    const char* message; // message box shown, or empty
};

using test_support::PrintTo;

class RefusedChips : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedChips, AreLetGoAndTheSessionIsDisconnected) {
    sim::SimLoaderSettings settings;
    GetParam().change(settings);
    IspRig rig(settings);

    EXPECT_FALSE(rig.Connect());

    EXPECT_EQ(rig.session.LastFailure(), GetParam().failure);
    EXPECT_FALSE(rig.session.IsConnected());
    EXPECT_FALSE(rig.session.IsOpen());
    EXPECT_EQ(rig.LetGoCount(), 1);
    EXPECT_EQ(rig.Requests().back().command, isp::kLetGo);
    EXPECT_EQ(rig.report.disconnects, 1);
    if (*GetParam().message != '\0') {
        EXPECT_EQ(rig.report.messages, std::vector<std::string>{GetParam().message});
    } else {
        EXPECT_TRUE(rig.report.messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Connect, RefusedChips,
    ::testing::Values(
        RefusedCase{"VersionZero", [](auto& s) { s.version = 0; }, IspFailure::ZeroVersion, ""},
        RefusedCase{"DeviceIdZero", [](auto& s) { s.deviceId = 0; }, IspFailure::ZeroDeviceId, ""},
        RefusedCase{"DeviceIdWithoutSection", [](auto& s) { s.deviceId = 0x12345678; },
                    IspFailure::UnknownChip, "Invalid chip ID / Error"},
        RefusedCase{"SilentLoader",
                    [](auto& s) {
                        s.faults = {{sim::FaultKind::Silent, 5, sim::FaultPhase::Connect}};
                    },
                    IspFailure::Timeout, ""}),
    test_support::RowName);

TEST(Discovery, NoLoaderLeavesTheLastInterfaceExaminedAsThePath) {
    IspRig rig;
    rig.bus.AddOtherInterface({"/dev/hidraw0", 0x046D, 0xC31C});
    rig.bus.PlugOut();
    EXPECT_FALSE(rig.session.FindHidDevice());
    EXPECT_EQ(rig.session.LastFailure(), IspFailure::NoDevice);
    EXPECT_EQ(rig.session.DevicePath(), "/dev/hidraw0");
    EXPECT_TRUE(rig.report.Traced("Not found"));
    // The loader arriving on its own path is not the stored one.
    EXPECT_EQ(rig.session.HandlePlugEvent({hid::HidPlugEvent::Kind::Added, sim::kSimDevicePath}),
              PlugAction::None);
}

TEST(Discovery, FindsTheLoaderBehindOtherInterfaces) {
    IspRig rig;
    rig.bus.AddOtherInterface({"/dev/hidraw0", 0x046D, 0xC31C});
    ASSERT_TRUE(rig.session.FindHidDevice());
    EXPECT_EQ(rig.session.DevicePath(), sim::kSimDevicePath);
    EXPECT_TRUE(rig.report.Traced("USB found!"));
}

TEST(Commands, RefusedWithoutConnectionOrDevice) {
    IspRig rig;
    EXPECT_FALSE(rig.session.BeginCommand(isp::kUpdateAprom));
    EXPECT_TRUE(rig.report.Traced("Device not found"));
    EXPECT_FALSE(rig.session.BeginCommand(isp::kGetVersion));
    EXPECT_TRUE(rig.report.Traced("Invalid device!"));
    EXPECT_TRUE(rig.Requests().empty());
}

// The window searches every 50 ms until it first finds the loader, and the
// plug notice of that loader may come after the search has connected.
TEST(Discovery, ALateArrivalNoticeOfTheOpenLoaderAsksForNothing) {
    IspRig rig;
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.session.HandlePlugEvent({hid::HidPlugEvent::Kind::Added, sim::kSimDevicePath}),
              PlugAction::None);
    EXPECT_TRUE(rig.session.IsConnected());
    EXPECT_EQ(rig.LetGoCount(), 0);
}

TEST(Disconnect, LetsGoOnceAndResetsTheLink) {
    IspRig rig;
    ASSERT_TRUE(rig.Connect());
    EXPECT_TRUE(rig.session.Disconnect());
    EXPECT_EQ(rig.LetGoCount(), 1);
    EXPECT_EQ(rig.session.Link().PacketCounter(), 1u);
    EXPECT_EQ(rig.session.Link().WriteCounter(), 0u);
    EXPECT_FALSE(rig.session.IsConnected());
    // Nothing open any more: a second disconnect sends nothing.
    EXPECT_TRUE(rig.session.Disconnect());
    EXPECT_EQ(rig.LetGoCount(), 1);
    EXPECT_EQ(rig.report.disconnects, 2);
}

TEST(Disconnect, PlugOutOfTheDeviceDisconnectsAndOthersDoNot) {
    IspRig rig;
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.session.HandlePlugEvent({hid::HidPlugEvent::Kind::Removed, "/dev/hidraw9"}),
              PlugAction::None);
    EXPECT_TRUE(rig.session.IsConnected());
    rig.bus.PlugOut();
    EXPECT_EQ(
        rig.session.HandlePlugEvent({hid::HidPlugEvent::Kind::Removed, "SIM:/DEV/HIDRAW-ISP"}),
        PlugAction::PluggedOut);
    EXPECT_TRUE(rig.report.Traced("Plug out"));
    EXPECT_FALSE(rig.session.IsOpen());
    rig.bus.PlugIn();
    EXPECT_EQ(rig.session.HandlePlugEvent({hid::HidPlugEvent::Kind::Added, sim::kSimDevicePath}),
              PlugAction::Reconnect);
    EXPECT_TRUE(rig.Connect());
}

} // namespace
} // namespace updater::test
