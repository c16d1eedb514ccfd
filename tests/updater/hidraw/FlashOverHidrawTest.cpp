// palvorn flash through the real HID path: hidapi opens, writes and polls an
// emulated hidraw node whose far end is the simulated loader. An update
// passes with the flash equal to the image; every fault of the loader ends
// as it ends on the simulated bus; a plug-out in the middle ends in Fail
// with the reason; a node this user may not open points to the udev rule.

#include "CaseNames.h"
#include "HidrawCommandFixture.h"

#include "FilePermissionsEnforced.h"

#include <random>
#include <thread>

namespace updater::test {
namespace {

using namespace std::chrono_literals;
using test_support::ReadBytes;

const std::string kFixtures = IMAGE_FIXTURES;

struct PassCase {
    const char* name;
    const char* image;
    const char* same; // the binary the flash must equal
};

using test_support::PrintTo;

class FlashOverHidraw : public HidrawCommandTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(FlashOverHidraw, PassesWithTheFlashEqualToTheImage) {
    auto& loader = bed.AddLoader(LoaderSettings(kFastLoader));
    const CommandRun run = Flash(kFixtures + "/" + GetParam().image);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "PASS\n");
    EXPECT_EQ(Sentence(run.err), "");
    const auto expected = Bytes(ReadBytes(kFixtures + "/" + GetParam().same));
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(FlashedArea(loader) == expected);
    EXPECT_EQ(loader.Inspect([](const auto& sim) { return sim.ProtocolErrors(); }),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Images, FlashOverHidraw,
                         ::testing::Values(PassCase{"Binary128KiB", "b131072.bin", "b131072.bin"},
                                           PassCase{"Binary49", "b49.bin", "b49.bin"},
                                           PassCase{"HexAt0x100", "srec-start-0x100.hex",
                                                    "b105.bin"}),
                         test_support::RowName);

struct FaultCase {
    const char* name;
    const char* settings; // appended to kFastLoader
};

class FaultOverHidraw : public HidrawCommandTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // An image of 40 data packets, so that every fault falls inside it.
    std::string Image() const {
        std::string bytes(2200, '\0');
        std::mt19937 random(66);
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        return folder.Write("image.bin", bytes).string();
    }
};

TEST_P(FaultOverHidraw, EndsAsOnTheSimulatedBus) {
    const std::string settings = kFastLoader + "," + GetParam().settings;
    const std::string image = Image();
    const QString dump = QString::fromStdString((folder / "simulated-flash.bin").string());
    const CommandRun simulated =
        Flash(image, {"--simulate=" + QString::fromStdString(settings), "--dump-flash", dump});

    auto& loader = bed.AddLoader(LoaderSettings(settings));
    const CommandRun overHidraw = Flash(image);

    EXPECT_EQ(overHidraw.exitCode, simulated.exitCode);
    EXPECT_EQ(overHidraw.out, simulated.out);
    EXPECT_EQ(Sentence(overHidraw.err), Sentence(simulated.err)) << overHidraw.err;
    EXPECT_TRUE(FlashedArea(loader) == Bytes(ReadBytes(dump.toStdString())));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultOverHidraw,
    ::testing::Values(FaultCase{"ShortReplyResent", "fault=short@5"},
                      FaultCase{"ChecksumEchoResent", "fault=checksum@5"},
                      FaultCase{"StaleReplyDrained", "fault=stale@7"},
                      FaultCase{"BadEchoOnFirstPacket", "fault=checksum@3"},
                      FaultCase{"BadReplyToTheResend", "fault=checksum@5,fault=short@7"},
                      FaultCase{"ShortReplyToTheFirstSync", "fault=short@connect:1"},
                      FaultCase{"UnpluggedMidUpdate", "fault=unplug@9"},
                      FaultCase{"UnpluggedWhileConnecting", "fault=unplug@connect:3"},
                      FaultCase{"VersionZero", "version=0"},
                      FaultCase{"DeviceIdZero", "device-id=0"},
                      FaultCase{"LockedChip", "config0=0xFFFFFF7D"}),
    test_support::RowName);

TEST_F(HidrawCommandTest, APlugOutMidUpdateFailsAndTheTraceSaysWhy) {
    auto& loader = bed.AddLoader(LoaderSettings(kFastLoader));
    std::thread unplug([&] {
        if (loader.WaitForRequests(60, 30s)) {
            loader.PlugOut();
        }
    });
    const CommandRun run = Flash(kFixtures + "/b131072.bin", {"--verbose"});
    unplug.join();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Fail\n");
    EXPECT_EQ(Sentence(run.err), "palvorn flash: The ISP device was unplugged.");
    // The plug watcher or the link, whichever noticed first, says so.
    const bool traced = run.err.find("Plug out") != std::string::npos ||
                        run.err.find("error code:19") != std::string::npos;
    EXPECT_TRUE(traced) << run.err;
}

TEST_F(HidrawCommandTest, ANodeAllowedWithinTheOpenRetryConnects) {
    auto& loader = bed.AddLoader(LoaderSettings(kFastLoader));
    loader.AllowAccess(false);
    hidraw_test::FilePermissionsEnforced asAUser;
    std::thread udev([&] {
        std::this_thread::sleep_for(200ms);
        loader.AllowAccess(true);
    });
    const CommandRun run = Flash(kFixtures + "/b49.bin");
    udev.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "PASS\n");
}

TEST_F(HidrawCommandTest, ANodeRefusedForGoodPointsToTheUdevRule) {
    auto& loader = bed.AddLoader(LoaderSettings(kFastLoader));
    loader.AllowAccess(false);
    hidraw_test::FilePermissionsEnforced asAUser;
    const CommandRun run = Flash(kFixtures + "/b49.bin");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Fail\n");
    EXPECT_EQ(Sentence(run.err),
              "palvorn flash: The ISP device was found but may not be opened (permission "
              "denied): install the "
              "udev rule 60-palvorn-isp.rules as the README says, then plug the box in again.");
    EXPECT_TRUE(loader.Inspect([](const auto& sim) { return sim.Requests().empty(); }));
}

} // namespace
} // namespace updater::test
