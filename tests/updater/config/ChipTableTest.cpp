// The chip table in config.ini and the flash layout it gives with the chip's
// configuration words.

#include "ChipTable.h"

#include "CaseNames.h"
#include "RecordingReport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace updater::test {

using test_support::TempFolder;
namespace {

constexpr std::uint32_t kDevice = 0x10012140;
constexpr std::uint32_t kUnlocked = 0xFFFFFF7E; // bit 1 set: not locked; bit 0 clear: data flash on

struct LayoutCase {
    const char* name;
    const char* flashKib;
    std::uint32_t config0;
    std::uint32_t config1;
    std::uint32_t apromSize;
    std::uint32_t dataFlashSize;
    std::uint32_t dataFlashBase;
};
using test_support::PrintTo; // rows print as their names

class FlashLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FlashLayoutTest, SizesFollowFlashSizeAndConfigWords) {
    const LayoutCase& c = GetParam();
    TempFolder folder;
    const ConfigValues config =
        ConfigIni(folder.Write("config.ini", std::string("[0x10012140]\nFLASH_SIZE=") + c.flashKib +
                                                 "\nRAM_SIZE=16\n"))
            .Load();
    FlashLayout layout;
    ImageSlots images;
    ChecksumStore checksumStore;
    RecordingReport report;
    ASSERT_TRUE(ComputeFlashLayout({kDevice, c.config0, c.config1}, config, layout, images,
                                   checksumStore, report));
    EXPECT_EQ(layout.apromSize, c.apromSize);
    EXPECT_EQ(layout.dataFlashSize, c.dataFlashSize);
    EXPECT_EQ(layout.dataFlashBase, c.dataFlashBase);
    EXPECT_EQ(layout.ramSize, 16u * 1024);
    EXPECT_TRUE(report.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Chips, FlashLayoutTest,
    ::testing::Values(
        LayoutCase{"chip_128k_data_flash_at_config1", "128", kUnlocked, 0x1E000, 0x1E000, 8192,
                   0x1E000},
        LayoutCase{"chip_128k_config1_not_a_page", "128", kUnlocked, 0x1E100, 131072, 0, 0x1F000},
        LayoutCase{"chip_128k_data_flash_disabled", "128", kUnlocked | 1, 0x1E000, 131072, 0,
                   0x1F000},
        LayoutCase{"chip_128k_config1_zero", "128", kUnlocked, 0, 131072, 0, 0x1F000},
        LayoutCase{"chip_128k_config1_past_flash", "128", kUnlocked, 0x20200, 131072, 0, 0x1F000},
        LayoutCase{"chip_128k_config1_at_flash_end", "128", kUnlocked, 0x20000, 0x20000, 0,
                   0x20000},
        LayoutCase{"chip_64k_ignores_config_words", "64", kUnlocked, 0x8000, 65536, 4096, 0x1F000},
        LayoutCase{"chip_64k_data_flash_disabled", "64", kUnlocked | 1, 0, 65536, 4096, 0x1F000}),
    test_support::RowName);

TEST(FlashLayout, TracesTheSizesOfAnUnlockedChipOnly) {
    TempFolder folder;
    const ConfigValues config =
        ConfigIni(folder.Write("config.ini", "[0x10012140]\nFLASH_SIZE=128\nRAM_SIZE=16\n")).Load();
    FlashLayout layout;
    ImageSlots images;
    ChecksumStore checksumStore;
    RecordingReport unlocked;
    ASSERT_TRUE(ComputeFlashLayout({kDevice, kUnlocked, 0x1E000}, config, layout, images,
                                   checksumStore, unlocked));
    EXPECT_EQ(unlocked.traces,
              std::vector<std::string>{
                  "Flash size:[131072] \r\nCode flash:[122880] \r\nData flash:[8192]\r\n"});
    RecordingReport locked;
    ASSERT_TRUE(ComputeFlashLayout({kDevice, kUnlocked & ~2u, 0x1E000}, config, layout, images,
                                   checksumStore, locked));
    EXPECT_TRUE(locked.traces.empty());
}

struct RefusedCase {
    const char* name;
    std::uint32_t deviceId;
    const char* ini; // empty: no config.ini at all
};

class RefusedChipTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedChipTest, ShowsInvalidChipIdAndClearsTheSizes) {
    TempFolder folder;
    const std::string ini = GetParam().ini;
    const ConfigValues config =
        ConfigIni(ini.empty() ? folder.Path() / "config.ini" : folder.Write("config.ini", ini))
            .Load();
    FlashLayout layout;
    layout.flashSize = 1;
    layout.ramSize = 1;
    ImageSlots images;
    ChecksumStore checksumStore;
    RecordingReport report;
    EXPECT_FALSE(ComputeFlashLayout({GetParam().deviceId, kUnlocked, 0}, config, layout, images,
                                    checksumStore, report));
    EXPECT_EQ(report.messages, (std::vector<ShownMessage>{{"Invalid chip ID", "Error"}}));
    EXPECT_EQ(layout.flashSize, 0u);
    EXPECT_EQ(layout.ramSize, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, RefusedChipTest,
    ::testing::Values(
        RefusedCase{"no_config_ini", kDevice, ""},
        RefusedCase{"no_section", 0x10012141, "[0x10012140]\nFLASH_SIZE=128\nRAM_SIZE=16\n"},
        RefusedCase{"device_id_zero", 0, "[0x00000000]\nFLASH_SIZE=128\nRAM_SIZE=16\n"},
        RefusedCase{"flash_size_missing", kDevice, "[0x10012140]\nRAM_SIZE=16\n"},
        RefusedCase{"flash_size_empty", kDevice, "[0x10012140]\nFLASH_SIZE=\nRAM_SIZE=16\n"},
        RefusedCase{"ram_size_missing", kDevice, "[0x10012140]\nFLASH_SIZE=128\n"},
        RefusedCase{"flash_bytes_past_32_bits", kDevice,
                    "[0x10012140]\nFLASH_SIZE=4194304\nRAM_SIZE=16\n"}),
    test_support::RowName);

TEST(ChipSection, SectionNameIsTheIdInUpperCaseHex) {
    EXPECT_EQ(DeviceSection(0x1001abcd), "0x1001ABCD");
    EXPECT_EQ(DeviceSection(0x42), "0x00000042");
}

TEST(ChipSection, NameDefaultsToUnknownAndLowerCaseSectionMatches) {
    TempFolder folder;
    const ConfigValues config =
        ConfigIni(folder.Write("config.ini", "[0x1001abcd]\nFLASH_SIZE=64\nRAM_SIZE=8\n")).Load();
    FlashLayout layout;
    ImageSlots images;
    ChecksumStore checksumStore;
    ASSERT_TRUE(ReadChipSection(0x1001ABCD, config, layout, images, checksumStore));
    EXPECT_EQ(layout.chipName, "Unknown");
    EXPECT_EQ(layout.flashSize, 65536u);
    EXPECT_EQ(layout.ramSize, 8192u);
}

TEST(ChipSection, ImagePathsAreTakenOnlyWhenTheyNameFiles) {
    TempFolder folder;
    const auto code = folder.Write("mine.hex", ":00000001FF\n");
    std::filesystem::create_directory(folder.Path() / "folder");
    const ConfigValues config =
        ConfigIni(folder.Write("config.ini",
                               "[0x10012140]\nFLASH_SIZE=128\nRAM_SIZE=16\nNAME_STRING=Box chip\n"
                               "[PATH]\nAPROM=" +
                                   code.string() +
                                   "\nLDROM=" + (folder.Path() / "folder").string() + "\n"))
            .Load();
    FlashLayout layout;
    ImageSlots images;
    images.aprom.path = "/default/code.bin";
    images.dataFlash.path = "/default/data.bin";
    ChecksumStore checksumStore;
    ASSERT_TRUE(ReadChipSection(kDevice, config, layout, images, checksumStore));
    EXPECT_EQ(images.aprom.path, code);
    EXPECT_EQ(images.dataFlash.path, "/default/data.bin");
    EXPECT_EQ(layout.chipName, "Box chip");
}

struct ChecksumOption {
    const char* value; // null: key missing
    bool store;
};

class ChecksumOptionTest : public ::testing::TestWithParam<ChecksumOption> {};

TEST_P(ChecksumOptionTest, OnlyOneChecksTheSaveBox) {
    TempFolder folder;
    std::string ini = "[0x10012140]\nFLASH_SIZE=128\nRAM_SIZE=16\n";
    if (GetParam().value != nullptr) {
        ini += std::string("[SYS]\nCHECKSUM=") + GetParam().value + "\n";
    }
    const ConfigValues config = ConfigIni(folder.Write("config.ini", ini)).Load();
    FlashLayout layout;
    ImageSlots images;
    ChecksumStore checksumStore{!GetParam().store};
    ASSERT_TRUE(ReadChipSection(kDevice, config, layout, images, checksumStore));
    EXPECT_EQ(checksumStore.enabled, GetParam().store);
    EXPECT_EQ(checksumStore.Reserve(), GetParam().store ? 8u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, ChecksumOptionTest,
                         ::testing::Values(ChecksumOption{"1", true}, ChecksumOption{" 1 ", true},
                                           ChecksumOption{"0", false}, ChecksumOption{"yes", false},
                                           ChecksumOption{"11", false},
                                           ChecksumOption{nullptr, false}));

} // namespace
} // namespace updater::test
