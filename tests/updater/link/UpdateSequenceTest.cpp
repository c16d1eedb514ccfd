// The update sequence as the loader sees it: packet numbers in the worked
// order, the chunks of images around the packet boundaries with the bytes a
// short last chunk leaves behind, the bar, the checksum read-back and store,
// and the simulated flash equal to the image after every PASS.

#include "CaseNames.h"
#include "IspRig.h"

#include <gtest/gtest.h>

namespace updater::test {
namespace {

struct ImageCase {
    const char* name;
    std::size_t size;
    std::size_t continuations; // continuation packets after the first data packet
    std::size_t lastChunk;     // data bytes in the last data packet
};

using test_support::PrintTo;

class UpdateImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(UpdateImages, WritesEveryChunkOnceAndPasses) {
    const ImageCase& row = GetParam();
    IspRig rig;
    ASSERT_TRUE(rig.Connect());
    const auto image = PatternImage(row.size);
    rig.LoadImage(image);

    ASSERT_TRUE(rig.Update());

    const auto requests = rig.LastCommandRequests();
    // sync, first data packet, continuations, checksum read, let-go.
    ASSERT_EQ(requests.size(), 2 + row.continuations + 2);
    std::uint32_t number = 1;
    for (const auto& request : requests) {
        EXPECT_EQ(request.number, number) << "request of command " << request.command;
        number += 2;
    }
    EXPECT_EQ(requests[0].command, isp::kSyncPacketNumber);
    EXPECT_EQ(requests[1].command, isp::kUpdateAprom);
    EXPECT_EQ(ReadLe32(requests[1].payload, 8), 0u);
    EXPECT_EQ(ReadLe32(requests[1].payload, 12), row.size);
    const std::size_t first = std::min<std::size_t>(row.size, kFirstChunkSize);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + first, requests[1].payload.begin() + 16));

    std::size_t sent = first;
    for (std::size_t i = 0; i < row.continuations; ++i) {
        const auto& packet = requests[2 + i];
        EXPECT_EQ(packet.command, isp::kContinue);
        const std::size_t chunk = std::min(row.size - sent, kChunkSize);
        EXPECT_TRUE(std::equal(image.begin() + sent, image.begin() + sent + chunk,
                               packet.payload.begin() + 8));
        // A short chunk leaves the previous packet's bytes behind it.
        const auto& previous = requests[1 + i];
        EXPECT_TRUE(std::equal(packet.payload.begin() + 8 + chunk, packet.payload.end(),
                               previous.payload.begin() + 8 + chunk))
            << "packet " << packet.number;
        sent += chunk;
        if (i + 1 == row.continuations) {
            EXPECT_EQ(chunk, row.lastChunk);
        }
    }
    EXPECT_EQ(sent, row.size);

    const auto& checksumRead = requests[2 + row.continuations];
    EXPECT_EQ(checksumRead.command, isp::kReadChecksum);
    EXPECT_EQ(ReadLe32(checksumRead.payload, 8), 0u);
    EXPECT_EQ(ReadLe32(checksumRead.payload, 12), row.size);
    EXPECT_EQ(requests.back().command, isp::kLetGo);

    EXPECT_EQ(rig.FlashArea(0, row.size), image);
    EXPECT_TRUE(rig.ProtocolErrors().empty());
    EXPECT_EQ(rig.report.outcomes, std::vector<bool>{true});
    EXPECT_EQ(rig.report.bar.back(), 100);
    EXPECT_FALSE(rig.session.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Sizes, UpdateImages,
                         ::testing::Values(ImageCase{"FirstPacketOnly", 48, 0, 48},
                                           ImageCase{"OneByteContinuation", 49, 1, 1},
                                           ImageCase{"OneFullContinuation", 104, 1, 56},
                                           ImageCase{"SecondContinuationOfOneByte", 105, 2, 1},
                                           ImageCase{"Whole128KiB", 131072, 2340, 40}),
                         test_support::RowName);

TEST(UpdateSequence, FirstPacketAloneMovesTheBarTo100BeforeTheChecksum) {
    IspRig rig;
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(48));
    rig.report.bar.clear();
    ASSERT_TRUE(rig.Update());
    // 5 after the sync, the erase steps, then 100.
    ASSERT_GE(rig.report.bar.size(), 2u);
    EXPECT_EQ(rig.report.bar.front(), 5);
    EXPECT_EQ(rig.session.LastComputedBar(), 100);
}

TEST(UpdateSequence, EraseWaitMovesTheBarFrom5Towards20) {
    sim::SimLoaderSettings settings;
    settings.erase = std::chrono::milliseconds(3000);
    IspRig rig(settings);
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(1000));
    rig.report.bar.clear();
    ASSERT_TRUE(rig.Update());
    // One step per 10 ms tick from counter 500: 300 ticks of erase end at
    // counter 799, bar 7; then the first reply lifts the bar to 20.
    const auto& bar = rig.report.bar;
    const std::vector<int> expected{5, 6, 7, 20};
    ASSERT_GE(bar.size(), expected.size());
    EXPECT_EQ(std::vector<int>(bar.begin(), bar.begin() + 4), expected);
    EXPECT_TRUE(rig.report.Traced("Erase success,sending next packet..."));
}

TEST(UpdateSequence, EraseLongerThanTheTimeOutFailsWithTheBarStoppedAt20) {
    sim::SimLoaderSettings settings;
    settings.erase = std::chrono::seconds(25);
    IspRig rig(settings);
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(1000));
    rig.report.bar.clear();
    EXPECT_FALSE(rig.Update());
    EXPECT_EQ(rig.report.bar.back(), 20);
    EXPECT_EQ(*std::max_element(rig.report.bar.begin(), rig.report.bar.end()), 20);
    EXPECT_TRUE(rig.report.Traced("Time out[Read PENDING]"));
    EXPECT_TRUE(rig.report.Traced("Send fail:progress=0%"));
    EXPECT_EQ(rig.session.LastFailure(), IspFailure::Timeout);
    EXPECT_EQ(rig.report.outcomes, std::vector<bool>{false});
    // A failed update keeps the device: Start may be pressed again.
    EXPECT_TRUE(rig.session.IsConnected());
    EXPECT_TRUE(rig.session.IsOpen());
}

TEST(UpdateSequence, StoresTheChecksumOnlyWithTheSaveOption) {
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "Save on" : "Save off");
        IspRig rig;
        ASSERT_TRUE(rig.Connect());
        const auto image = PatternImage(300);
        rig.LoadImage(image);
        rig.checksumStore.enabled = save;
        ASSERT_TRUE(rig.Update());
        const auto requests = rig.LastCommandRequests();
        const auto stored = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
            return r.command == isp::kWriteChecksum;
        });
        const auto stash = rig.bus.Inspect(
            [](const sim::SimulatedLoader& loader) { return loader.StoredImageChecksum(); });
        if (!save) {
            EXPECT_EQ(stored, requests.end());
            EXPECT_FALSE(stash.has_value());
            continue;
        }
        ASSERT_NE(stored, requests.end());
        EXPECT_EQ(stored - requests.begin(), static_cast<std::ptrdiff_t>(requests.size()) - 2);
        EXPECT_EQ(ReadLe32(stored->payload, 8), image.size());
        EXPECT_EQ(ReadLe32(stored->payload, 12), ImageChecksum(image));
        ASSERT_TRUE(stash.has_value());
        EXPECT_EQ(stash->checksum, ImageChecksum(image));
    }
}

TEST(UpdateSequence, HexImageAtAnOffsetGoesToItsAddress) {
    IspRig rig;
    ASSERT_TRUE(rig.Connect());
    const auto image = PatternImage(500);
    rig.LoadImage(image, 0x100);
    ASSERT_TRUE(rig.Update());
    EXPECT_EQ(rig.FlashArea(0x100, image.size()), image);
    const auto requests = rig.LastCommandRequests();
    EXPECT_EQ(ReadLe32(requests[1].payload, 8), 0x100u);
}

TEST(UpdateSequence, WrongChecksumFromTheChipFails) {
    IspRig rig;
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(300));
    rig.images.aprom.record.checksum ^= 0x0101; // the chip's sum will not match
    EXPECT_FALSE(rig.Update());
    EXPECT_TRUE(rig.report.Traced("Wrong checksum value:"));
    EXPECT_EQ(rig.session.LastFailure(), IspFailure::ChecksumMismatch);
    EXPECT_EQ(rig.report.outcomes, std::vector<bool>{false});
}

TEST(UpdateSequence, AgainAfterAFailureStartsFromPacketOne) {
    IspRig rig(WithFaults({{sim::FaultKind::Silent, 9}}));
    ASSERT_TRUE(rig.Connect());
    const auto image = PatternImage(2000, 7);
    rig.LoadImage(image);
    EXPECT_FALSE(rig.Update());
    EXPECT_TRUE(rig.Update());
    EXPECT_EQ(rig.LastCommandRequests().front().number, 1u);
    EXPECT_EQ(rig.FlashArea(0, image.size()), image);
    EXPECT_TRUE(rig.ProtocolErrors().empty());
}

} // namespace
} // namespace updater::test
