// The size and checksum fields, the too-big flag, and the capacity checks of
// the Start button.

#include "ImageInfo.h"
#include "CapacityCheck.h"
#include "CaseNames.h"

#include "RecordingReport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace updater::test {

using test_support::TempFolder;
namespace {

// A loaded application image and the chip it is meant for.
struct ImageForChip {
    ImageSlot aprom;
    FlashLayout layout;
    ChecksumStore checksumStore;

    ImageInfoTexts Refresh() const { return RefreshImageInfo(aprom.record, layout, checksumStore); }
    bool Check(UpdaterReport& report) const {
        return CheckCapacity(aprom, layout, checksumStore, report);
    }
};

ImageForChip Image(std::uint32_t apromSize, std::uint32_t start, std::uint32_t size,
                   std::uint16_t checksum, bool store) {
    ImageForChip image;
    image.layout.apromSize = apromSize;
    image.aprom.record = {start, size, checksum, std::nullopt};
    image.checksumStore.enabled = store;
    image.aprom.loaded = true;
    return image;
}

TEST(ImageInfo, FieldsOfAnImageThatFits) {
    const ImageInfoTexts texts = Image(131072, 0, 131072, 0x00AB, false).Refresh();
    EXPECT_FALSE(texts.tooBig);
    EXPECT_EQ(texts.sizeText, "131072 Bytes");
    EXPECT_EQ(texts.checksumText, "0x00AB");
}

TEST(ImageInfo, ChecksumFieldIsEmptyForAZeroSum) {
    const ImageInfoTexts texts = Image(131072, 0, 514, 0, false).Refresh();
    EXPECT_FALSE(texts.tooBig);
    EXPECT_EQ(texts.sizeText, "514 Bytes");
    EXPECT_EQ(texts.checksumText, "");
}

TEST(ImageInfo, TheReserveMakesAFullSizeImageTooBig) {
    const ImageInfoTexts texts = Image(131072, 0, 131072, 0x1234, true).Refresh();
    EXPECT_TRUE(texts.tooBig);
    EXPECT_EQ(texts.sizeText, "131072 Bytes");
    EXPECT_EQ(texts.checksumText, "");
}

TEST(ImageInfo, CapacityNeverWrapsBelowZero) {
    const ImageForChip image = Image(0, 0, 1, 1, true); // no layout yet
    EXPECT_EQ(ApromCapacity(image.layout, image.checksumStore), 0u);
    EXPECT_TRUE(image.Refresh().tooBig);
}

struct CapacityCase {
    const char* name;
    std::uint32_t apromSize;
    std::uint32_t start;
    std::uint32_t size;
    bool store;
    bool loaded;
    const char* message; // null: accepted
};
using test_support::PrintTo; // rows print as their names

class CapacityCheckTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(CapacityCheckTest, StartIsRefusedWithItsMessage) {
    const CapacityCase& c = GetParam();
    TempFolder folder;
    ImageForChip image = Image(c.apromSize, c.start, c.size, 0x55, c.store);
    image.aprom.loaded = c.loaded;
    image.aprom.path = folder.Write("code.bin", "x");
    RecordingReport report;
    EXPECT_EQ(image.Check(report), c.message == nullptr);
    if (c.message == nullptr) {
        EXPECT_TRUE(report.messages.empty());
    } else {
        EXPECT_EQ(report.messages, (std::vector<ShownMessage>{{c.message, "Error"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, CapacityCheckTest,
    ::testing::Values(
        CapacityCase{"full_size_without_reserve", 131072, 0, 131072, false, true, nullptr},
        CapacityCase{"full_size_with_reserve", 131072, 0, 131072, true, true,
                     "APROM size is too big!"},
        CapacityCase{"reserve_left_free", 131072, 0, 131064, true, true, nullptr},
        CapacityCase{"larger_than_aprom", 0x1E000, 0, 0x1E001, false, true,
                     "APROM size is too big!"},
        CapacityCase{"start_plus_size_past_end", 0x1E000, 0x100, 0x1E000 - 0xFF, false, true,
                     "APROM buffer extends past max available address!"},
        CapacityCase{"start_plus_size_at_end", 0x1E000, 0x100, 0x1E000 - 0x100, false, true,
                     nullptr},
        CapacityCase{"start_near_4g_does_not_wrap", 131072, 0xFFFFFFF0, 0x20, false, true,
                     "APROM buffer extends past max available address!"},
        CapacityCase{"empty_image", 131072, 0, 0, false, true, "No APROM file!"},
        CapacityCase{"last_load_failed", 131072, 0, 100, false, false, "No APROM file!"}),
    test_support::RowName);

TEST(CapacityCheck, NoFileAtThePath) {
    TempFolder folder;
    ImageForChip image = Image(131072, 0, 100, 0x55, false);
    RecordingReport report;
    image.aprom.path = folder.Path() / "gone.bin";
    EXPECT_FALSE(image.Check(report));
    image.aprom.path = folder.Path();
    EXPECT_FALSE(image.Check(report));
    image.aprom.path.clear();
    EXPECT_FALSE(image.Check(report));
    EXPECT_EQ(report.messages, (std::vector<ShownMessage>(3, {"No APROM file!", "Error"})));
}

} // namespace
} // namespace updater::test
