// Loading image files made by srec_cat and objcopy (see make-image-fixtures):
// where the bytes land, the start address, the size and the checksum; and
// every way a load fails, with what the user is shown.

#include "ImageFile.h"
#include "CaseNames.h"

#include "RecordingReport.h"
#include "TempFolder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace updater::test {

using test_support::TempFolder;
namespace {

const std::filesystem::path kFixtures = IMAGE_FIXTURES;

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary fixture placed at `offset` from the image's start.
struct Piece {
    const char* binary;
    std::uint32_t offset;
};

struct GoodImage {
    const char* name;
    const char* file;
    std::uint32_t start;
    std::uint32_t size;
    std::vector<Piece> pieces;
};

void PrintTo(const GoodImage& image, std::ostream* out) {
    *out << image.file;
}

class GoodImageTest : public ::testing::TestWithParam<GoodImage> {};

TEST_P(GoodImageTest, LoadsEveryByteAtItsPlace) {
    const GoodImage& image = GetParam();
    ImageBuffer expected(kImageBufferSize, 0);
    for (const Piece& piece : image.pieces) {
        const auto bytes = ReadBytes(kFixtures / piece.binary);
        ASSERT_FALSE(bytes.empty()) << piece.binary;
        std::copy(bytes.begin(), bytes.end(), expected.begin() + piece.offset);
    }
    const unsigned sum = std::accumulate(expected.begin(), expected.begin() + image.size, 0u);

    ImageSlot slot;
    std::fill(slot.buffer.begin(), slot.buffer.end(), 0xEE); // a previous image
    RecordingReport report;
    const ImageLoadResult result =
        LoadImageFile(kFixtures / image.file, slot, kApromBinaryStart, report);

    ASSERT_TRUE(result) << static_cast<int>(result.error) << " at line " << result.line;
    EXPECT_TRUE(report.messages.empty());
    EXPECT_EQ(slot.record.startAddress, image.start);
    EXPECT_EQ(slot.record.size, image.size);
    EXPECT_EQ(slot.record.checksum, sum % 65536);
    if (std::string_view(image.file).ends_with(".bin")) {
        // A binary file fills only its own length; the rest is left alone.
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.begin() + image.size, slot.buffer.begin()));
    } else {
        EXPECT_EQ(slot.buffer, expected); // gaps and the tail are zero
    }
    EXPECT_TRUE(slot.loaded);
}

INSTANTIATE_TEST_SUITE_P(
    ToolMade, GoodImageTest,
    ::testing::Values(
        GoodImage{"objcopy_48", "objcopy-48.hex", 0, 48, {{"b48.bin", 0}}},
        GoodImage{"objcopy_49", "objcopy-49.hex", 0, 49, {{"b49.bin", 0}}},
        GoodImage{"objcopy_104", "objcopy-104.hex", 0, 104, {{"b104.bin", 0}}},
        GoodImage{"objcopy_105", "objcopy-105.hex", 0, 105, {{"b105.bin", 0}}},
        GoodImage{
            "objcopy_128k_segment_records", "objcopy-131072.hex", 0, 131072, {{"b131072.bin", 0}}},
        GoodImage{"objcopy_128k_start_record_05",
                  "objcopy-128k-start.hex",
                  0,
                  131072,
                  {{"b131072.bin", 0}}},
        GoodImage{"objcopy_128k_linear_records_far_up",
                  "objcopy-128k-linear.hex",
                  0x08000000,
                  131072,
                  {{"b131072.bin", 0}}},
        GoodImage{"srec_start_above_0_lf", "srec-start-0x100.hex", 0x100, 105, {{"b105.bin", 0}}},
        GoodImage{"srec_crlf_start_record_05", "srec-crlf-05.hex", 0x100, 105, {{"b105.bin", 0}}},
        GoodImage{"srec_segment_gap_start_record_03",
                  "srec-segment-gap-03.hex",
                  0x100,
                  0x1F000 + 49 - 0x100,
                  {{"b105.bin", 0}, {"b49.bin", 0x1F000 - 0x100}}},
        GoodImage{"srec_lower_case_digits",
                  "srec-lower-case.hex",
                  0x100,
                  0x1F000 + 49 - 0x100,
                  {{"b105.bin", 0}, {"b49.bin", 0x1F000 - 0x100}}},
        GoodImage{"srec_linear_gap_across_64k",
                  "srec-linear-gap.hex",
                  0x2FFF0,
                  0x30200 + 49 - 0x2FFF0,
                  {{"b48.bin", 0}, {"b49.bin", 0x30200 - 0x2FFF0}}},
        GoodImage{"srec_exactly_128k_at_64k",
                  "srec-128k-at-64k.hex",
                  0x10000,
                  131072,
                  {{"b131072.bin", 0}}},
        GoodImage{
            "hex_extension_in_capitals", "upper-extension.HEX", 0x100, 105, {{"b105.bin", 0}}},
        GoodImage{"zero_sum_hex", "zero-sum.hex", 0, 514, {{"zero-sum.bin", 0}}},
        GoodImage{"binary_48", "b48.bin", 0, 48, {{"b48.bin", 0}}},
        GoodImage{"binary_49", "b49.bin", 0, 49, {{"b49.bin", 0}}},
        GoodImage{"binary_104", "b104.bin", 0, 104, {{"b104.bin", 0}}},
        GoodImage{"binary_105", "b105.bin", 0, 105, {{"b105.bin", 0}}},
        GoodImage{"binary_exactly_128k", "b131072.bin", 0, 131072, {{"b131072.bin", 0}}},
        GoodImage{"binary_named_hex_dot_bin", "code.hex.bin", 0, 105, {{"b105.bin", 0}}},
        GoodImage{"binary_zero_sum", "zero-sum.bin", 0, 514, {{"zero-sum.bin", 0}}}),
    test_support::RowName);

struct BadImage {
    const char* name;
    std::filesystem::path file;
    ImageError error;
    std::vector<std::string> messages; // shown, each captioned "Error"
    std::optional<std::uint32_t> recordSize;
};

void PrintTo(const BadImage& image, std::ostream* out) {
    *out << image.file;
}

class BadImageTest : public ::testing::TestWithParam<BadImage> {};

TEST_P(BadImageTest, FailsWithItsError) {
    const BadImage& image = GetParam();
    ImageSlot slot;
    RecordingReport report;

    const ImageLoadResult result = LoadImageFile(image.file, slot, kApromBinaryStart, report);

    EXPECT_EQ(result.error, image.error);
    std::vector<ShownMessage> expected;
    for (const auto& text : image.messages) {
        expected.push_back({text, "Error"});
    }
    EXPECT_EQ(report.messages, expected);
    if (image.recordSize) {
        EXPECT_EQ(slot.record.size, *image.recordSize);
    }
    EXPECT_EQ(slot.record.checksum, 0);
    EXPECT_FALSE(slot.loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BadImageTest,
    ::testing::Values(
        BadImage{
            "line_without_colon", kFixtures / "no-colon.hex", ImageError::LineWithoutColon, {}, 0},
        BadImage{"blank_line_before_end",
                 kFixtures / "blank-line.hex",
                 ImageError::LineWithoutColon,
                 {},
                 std::nullopt},
        BadImage{"bad_record_checksum",
                 kFixtures / "bad-checksum.hex",
                 ImageError::RecordChecksum,
                 {"Check sum error!"},
                 105},
        BadImage{"bad_extended_address_checksum",
                 kFixtures / "bad-extension-checksum.hex",
                 ImageError::RecordChecksum,
                 {"Check sum error!"},
                 577},
        BadImage{"no_end_record", kFixtures / "no-end.hex", ImageError::NoEndRecord, {}, 105},
        BadImage{"empty_file", kFixtures / "empty.hex", ImageError::NoEndRecord, {}, 0},
        BadImage{"line_cut_short", kFixtures / "short-line.hex", ImageError::MalformedLine, {}, 0},
        BadImage{"non_hex_digit", kFixtures / "bad-digit.hex", ImageError::MalformedLine, {}, 0},
        BadImage{"hex_extent_over_128k",
                 kFixtures / "too-wide.hex",
                 ImageError::TooBig,
                 {"File size is too big"},
                 0x20000 + 105},
        BadImage{"binary_131073_bytes",
                 kFixtures / "b131073.bin",
                 ImageError::TooBig,
                 {"File size is too big"},
                 131073},
        BadImage{"missing_file", kFixtures / "not-there.bin", ImageError::CannotOpen, {}, 0},
        BadImage{"folder", kFixtures, ImageError::CannotOpen, {}, 0}),
    test_support::RowName);

TEST(ImageFileName, ExtensionIsTheTextAfterTheLastDotOfTheName) {
    EXPECT_TRUE(IsHexFileName("x.HEX"));
    EXPECT_TRUE(IsHexFileName("/a/b/x.Hex"));
    EXPECT_FALSE(IsHexFileName("x.hex.bin"));
    EXPECT_FALSE(IsHexFileName("/a/folder.hex/code"));
    EXPECT_FALSE(IsHexFileName("hex"));
    EXPECT_FALSE(IsHexFileName("x.hexx"));
}

TEST(ImageFile, ABinaryStartsWhereItIsPutAHexFileWhereItSays) {
    // A data-flash image at a data-flash base of 0x1E000.
    ImageSlot slot;
    RecordingReport report;
    ASSERT_TRUE(LoadImageFile(kFixtures / "b49.bin", slot, 0x1E000, report));
    EXPECT_EQ(slot.record.startAddress, 0x1E000u);
    EXPECT_EQ(slot.record.size, 49u);
    ASSERT_TRUE(LoadImageFile(kFixtures / "srec-start-0x100.hex", slot, 0x1E000, report));
    EXPECT_EQ(slot.record.startAddress, 0x100u);
    EXPECT_EQ(slot.record.size, 105u);
}

TEST(ImageFile, RecordsTheLastWriteTimeAndArmsTheWatch) {
    ImageSlot slot;
    RecordingReport report;
    const auto file = kFixtures / "b48.bin";
    ASSERT_TRUE(LoadImageFile(file, slot, kApromBinaryStart, report));
    EXPECT_EQ(slot.record.fileTime, std::filesystem::last_write_time(file));
    EXPECT_TRUE(slot.watched);
}

// Lines no tool writes: each fails cleanly without reading past the line.
struct HexText {
    const char* name;
    const char* text;
    ImageError error;
    std::size_t line;
};
using test_support::PrintTo; // rows print as their names

class HexTextTest : public ::testing::TestWithParam<HexText> {};

TEST_P(HexTextTest, FailsAtTheLine) {
    TempFolder folder;
    ImageSlot slot;
    RecordingReport report;
    const auto file = folder.Write("image.hex", GetParam().text);
    const ImageLoadResult result = LoadImageFile(file, slot, kApromBinaryStart, report);
    EXPECT_EQ(result.error, GetParam().error);
    EXPECT_EQ(result.line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, HexTextTest,
    ::testing::Values(
        HexText{"colon_only", ":\n:00000001FF\n", ImageError::MalformedLine, 1},
        HexText{"count_longer_than_line", ":10000000AABB\n:00000001FF\n", ImageError::MalformedLine,
                1},
        HexText{"checksum_missing", ":01000000AA\n:00000001FF\n", ImageError::MalformedLine, 1},
        HexText{"extended_address_without_data", ":00000004FC\n:00000001FF\n",
                ImageError::MalformedLine, 1},
        HexText{"end_record_cut", ":0000000\n", ImageError::MalformedLine, 1},
        HexText{"sign_in_count", ":-1000000AA\n:00000001FF\n", ImageError::MalformedLine, 1},
        HexText{"leading_blank", " :00000001FF\n", ImageError::LineWithoutColon, 1}),
    test_support::RowName);

TEST(HexFile, RefusesAnEndlessLineWithoutHoldingIt) {
    TempFolder folder;
    ImageSlot slot;
    RecordingReport report;
    const auto file = folder.Write("long.hex", ":10000000" + std::string(100000, '0') + "\n");
    const ImageLoadResult result = LoadImageFile(file, slot, kApromBinaryStart, report);
    EXPECT_EQ(result.error, ImageError::MalformedLine);
}

TEST(HexFile, AddressesAtTheTopOfTheAddressSpaceDoNotWrap) {
    // Extended linear 0xFFFF, 32 bytes at 0xFFF0: the data runs to 0x1_0000_000F.
    TempFolder folder;
    ImageSlot slot;
    RecordingReport report;
    std::string record = ":20FFF000";
    unsigned sum = 0x20 + 0xFF + 0xF0;
    for (int i = 0; i < 32; ++i) {
        record += "01";
        sum += 1;
    }
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    const auto file =
        folder.Write("top.hex", ":02000004FFFFFC\n" + record + checksum + "\n:00000001FF\n");
    ASSERT_TRUE(LoadImageFile(file, slot, kApromBinaryStart, report));
    EXPECT_EQ(slot.record.startAddress, 0xFFFFFFF0u);
    EXPECT_EQ(slot.record.size, 32u);
    EXPECT_EQ(slot.record.checksum, 32);
}

TEST(HexFile, OverlappingRecordsKeepTheFarthestEnd) {
    // 16 bytes at 0, then 2 bytes at 4: the image still ends at 16.
    TempFolder folder;
    ImageSlot slot;
    RecordingReport report;
    const auto file = folder.Write("overlap.hex", ":1000000001010101010101010101010101010101E0\n"
                                                  ":020004000202F6\n"
                                                  ":00000001FF\n");
    ASSERT_TRUE(LoadImageFile(file, slot, kApromBinaryStart, report));
    EXPECT_EQ(slot.record.size, 16u);
    EXPECT_EQ(slot.buffer[4], 2);
    EXPECT_EQ(slot.buffer[15], 1);
}

TEST(HexFile, LinesAfterTheEndRecordAreNeverRead) {
    TempFolder folder;
    ImageSlot slot;
    RecordingReport report;
    const auto file = folder.Write("after.hex", ":0100000041BE\n:00000001FF\n\nnot hex at all\n");
    ASSERT_TRUE(LoadImageFile(file, slot, kApromBinaryStart, report));
    EXPECT_EQ(slot.record.size, 1u);
    EXPECT_EQ(slot.record.checksum, 0x41);
}

} // namespace
} // namespace updater::test
