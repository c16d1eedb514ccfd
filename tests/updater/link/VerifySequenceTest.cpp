// The verify sequence against chips whose flash differs from the image in
// ways that keep the image's 16-bit sum: it compares the whole area, then
// each block of 256 bytes, and names the first block that differs. And the
// simulated loader's answer to the checksum read for any start and length.

#include "CaseNames.h"
#include "IspRig.h"

#include <gtest/gtest.h>

namespace updater::test {
namespace {

constexpr std::uint32_t kFlashBytes = kSimulatedFlashKib * 1024;
constexpr std::size_t kImageBytes = 4000; // 15 full blocks and one of 160 bytes

// The chip's flash: `image` at `start`, erased elsewhere, then `spoil`ed.
using Spoil = void (*)(std::vector<std::uint8_t>& image);

struct ChipCase {
    const char* name;
    Spoil spoil;
    std::uint32_t firstBlock; // offset in the image of the block verify names
};

using test_support::PrintTo;

// Each spoil keeps the sum of the image.
const ChipCase kSameSumChips[] = {
    {"BytesSwappedAcrossBlocks", [](auto& image) { std::swap(image[10], image[3000]); }, 0},
    {"NeighboursAcrossABlockBoundary", [](auto& image) { std::swap(image[255], image[256]); }, 0},
    {"OneUpOneDownFarApart",
     [](auto& image) {
         ++image[600];
         --image[3999];
     },
     512},
    {"SumMovedBetweenBlocks",
     [](auto& image) {
         image[300] -= 5;
         image[2100] += 5;
     },
     256},
};

class VerifyOfAChip : public ::testing::TestWithParam<ChipCase> {};

std::vector<std::uint8_t> ImageWithoutEqualNeighbours() {
    // Distinct neighbours, so that a swap always changes a byte.
    std::vector<std::uint8_t> image(kImageBytes);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return image;
}

sim::SimLoaderSettings ChipHolding(const std::vector<std::uint8_t>& bytes, std::uint32_t start) {
    sim::SimLoaderSettings settings;
    settings.initialFlash.assign(kFlashBytes, 0xFF);
    std::copy(bytes.begin(), bytes.end(), settings.initialFlash.begin() + start);
    return settings;
}

bool Verify(IspRig& rig) {
    return rig.session.BeginCommand(isp::kReadChecksum) &&
           rig.session.RunVerifySequence(rig.images.aprom);
}

TEST_P(VerifyOfAChip, WithTheImagesSumButOtherBytesFailsNamingTheFirstBlockThatDiffers) {
    constexpr std::uint32_t kStart = 0x300; // a HEX image's start, not a block boundary
    const auto image = ImageWithoutEqualNeighbours();
    auto spoilt = image;
    GetParam().spoil(spoilt);
    ASSERT_NE(spoilt, image);
    ASSERT_EQ(ImageChecksum(spoilt), ImageChecksum(image));

    IspRig rig(ChipHolding(spoilt, kStart));
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(image, kStart);
    EXPECT_FALSE(Verify(rig));
    EXPECT_EQ(rig.session.LastFailure(), IspFailure::BlockMismatch);
    EXPECT_EQ(rig.session.LastDeviceChecksum(), ImageChecksum(image));
    const auto& block = rig.session.LastDifferingBlock();
    ASSERT_TRUE(block.has_value());
    const std::uint32_t offset = GetParam().firstBlock;
    const std::uint32_t length = std::min<std::uint32_t>(256, kImageBytes - offset);
    EXPECT_EQ(block->start, kStart + offset);
    EXPECT_EQ(block->length, length);
    EXPECT_EQ(block->imageSum, ImageChecksum(std::span(image).subspan(offset, length)));
    EXPECT_EQ(block->deviceSum, ImageChecksum(std::span(spoilt).subspan(offset, length)));
    // Nothing was erased or written.
    EXPECT_EQ(rig.FlashArea(kStart, spoilt.size()), spoilt);
    EXPECT_TRUE(rig.ProtocolErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(SameSum, VerifyOfAChip, ::testing::ValuesIn(kSameSumChips),
                         test_support::RowName);

// The requests of a verify that passes: the sync, the whole area, then every
// block in address order, the last one short.
TEST(VerifySequence, ReadsTheWholeAreaThenEveryBlockInTurn) {
    const auto image = ImageWithoutEqualNeighbours();
    IspRig rig(ChipHolding(image, 0x100));
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(image, 0x100);
    ASSERT_TRUE(Verify(rig));
    EXPECT_FALSE(rig.session.LastDifferingBlock().has_value());

    const auto requests = rig.LastCommandRequests();
    ASSERT_EQ(requests.size(), 2u + 16u);
    EXPECT_EQ(requests[0].command, isp::kSyncPacketNumber);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> areas;
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].command, isp::kReadChecksum);
        EXPECT_EQ(requests[i].number, 2 * i + 1);
        areas.emplace_back(ReadLe32(requests[i].payload, 8), ReadLe32(requests[i].payload, 12));
    }
    EXPECT_EQ(areas.front(), std::make_pair(0x100u, 4000u));
    EXPECT_EQ(areas[1], std::make_pair(0x100u, 256u));
    EXPECT_EQ(areas[2], std::make_pair(0x200u, 256u));
    EXPECT_EQ(areas.back(), std::make_pair(0x100u + 15 * 256, 160u));
}

// When the whole area's sums differ, the blocks still say where.
TEST(VerifySequence, ADifferentSumIsAMismatchThatNamesItsBlock) {
    const auto image = ImageWithoutEqualNeighbours();
    auto other = image;
    other[2000] ^= 0x01;
    IspRig rig(ChipHolding(other, 0));
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(image);
    EXPECT_FALSE(Verify(rig));
    EXPECT_EQ(rig.session.LastFailure(), IspFailure::ChecksumMismatch);
    EXPECT_EQ(rig.session.LastDeviceChecksum(), ImageChecksum(other));
    ASSERT_TRUE(rig.session.LastDifferingBlock().has_value());
    EXPECT_EQ(rig.session.LastDifferingBlock()->start, 7u * 256);
}

// A time-out while the blocks are read is that failure, not a mismatch.
TEST(VerifySequence, AFaultAmongTheBlocksEndsIt) {
    const auto image = ImageWithoutEqualNeighbours();
    auto settings = ChipHolding(image, 0);
    settings.faults.push_back({sim::FaultKind::Silent, 9, sim::FaultPhase::Update});
    IspRig rig(settings);
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(image);
    EXPECT_FALSE(Verify(rig));
    EXPECT_EQ(rig.session.LastFailure(), IspFailure::Timeout);
    EXPECT_FALSE(rig.session.LastDifferingBlock().has_value());
}

struct ChecksumArea {
    const char* name;
    std::uint32_t start;
    std::uint32_t length;
};

class LoaderChecksumRead : public ::testing::TestWithParam<ChecksumArea> {};

// The chip sums the bytes of its flash from start for length bytes, kept to
// 16 bits, whatever was written last.
TEST_P(LoaderChecksumRead, SumsTheFlashAreaAsked) {
    std::vector<std::uint8_t> flash(kFlashBytes);
    for (std::size_t i = 0; i < flash.size(); ++i) {
        flash[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    }
    sim::SimLoaderSettings settings;
    settings.initialFlash = flash;
    IspRig rig(settings);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.session.BeginCommand(isp::kReadChecksum));
    ASSERT_TRUE(rig.session.SyncPacketNumber());
    std::uint16_t answer = 0;
    ASSERT_TRUE(rig.session.ReadDeviceChecksum(GetParam().start, GetParam().length, answer));
    EXPECT_EQ(answer, ImageChecksum(std::span(flash).subspan(GetParam().start, GetParam().length)));
    EXPECT_TRUE(rig.ProtocolErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Areas, LoaderChecksumRead,
    ::testing::Values(ChecksumArea{"OneByte", 77, 1}, ChecksumArea{"Block", 0x1000, 256},
                      ChecksumArea{"WrapsPast16Bits", 5, 70000},
                      ChecksumArea{"NothingSumsToZero", 100, 0},
                      ChecksumArea{"EndsAtTheLastByte", kFlashBytes - 300, 300},
                      ChecksumArea{"WholeFlash", 0, kFlashBytes}),
    test_support::RowName);

TEST(LoaderChecksumRead, PastTheFlashIsAProtocolError) {
    IspRig rig;
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.session.BeginCommand(isp::kReadChecksum));
    ASSERT_TRUE(rig.session.SyncPacketNumber());
    std::uint16_t answer = 1;
    ASSERT_TRUE(rig.session.ReadDeviceChecksum(kFlashBytes - 10, 11, answer));
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(rig.ProtocolErrors(), std::vector<std::string>{"checksum read outside the flash"});
}

} // namespace
} // namespace updater::test
