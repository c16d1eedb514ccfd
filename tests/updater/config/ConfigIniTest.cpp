// config.ini read whole once: values as a 260-character buffer holds them,
// and a file that cannot be used says why.

#include "ConfigIni.h"
#include "CaseNames.h"
#include "ChipTable.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace updater {
namespace {

using test_support::TempFolder;

TEST(ConfigValuesTest, ValuesFromOneReadingCutToTheBuffer) {
    TempFolder folder;
    const std::string longName(300, 'n');
    const ConfigValues config =
        ConfigIni(folder.Write("config.ini",
                               "[0x10012140]\nFLASH_SIZE=128\nNAME_STRING=" + longName + "\n"))
            .Load();
    EXPECT_FALSE(config.Error());
    EXPECT_EQ(config.Read("0x10012140", kFlashSizeKey), "128");
    EXPECT_EQ(config.Read("0x10012140", kNameKey), longName.substr(0, 259));
    EXPECT_EQ(config.Read("0x10012140", kRamSizeKey, "none"), "none");

    // Later changes of the file are not seen by this reading.
    folder.Write("config.ini", "[0x10012140]\nFLASH_SIZE=64\n");
    EXPECT_EQ(config.Read("0x10012140", kFlashSizeKey), "128");
}

struct UnusableCase {
    const char* name;
    std::function<std::filesystem::path(const TempFolder&)> prepare;
    std::errc error;
    const char* sentenceAfterPath;
};

using test_support::PrintTo;

class UnusableConfigTest : public testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableConfigTest, ErrorSentenceAndNoChip) {
    TempFolder folder;
    const std::filesystem::path file = GetParam().prepare(folder);
    const ConfigValues config = ConfigIni(file).Load();
    EXPECT_EQ(config.Error(), GetParam().error);
    EXPECT_EQ(ConfigFileProblem(file, config.Error()),
              "config.ini " + file.string() + GetParam().sentenceAfterPath);
    FlashLayout layout;
    ImageSlots images;
    ChecksumStore checksumStore;
    EXPECT_FALSE(ReadChipSection(0x10012140, config, layout, images, checksumStore));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableConfigTest,
    testing::Values(
        UnusableCase{"Missing", [](const TempFolder& folder) { return folder / "config.ini"; },
                     std::errc::no_such_file_or_directory, " does not exist."},
        UnusableCase{"MissingFolder",
                     [](const TempFolder& folder) { return folder / "none" / "config.ini"; },
                     std::errc::no_such_file_or_directory, " does not exist."},
        UnusableCase{"Folder",
                     [](const TempFolder& folder) {
                         std::filesystem::create_directory(folder / "config.ini");
                         return folder / "config.ini";
                     },
                     std::errc::is_a_directory, " cannot be read: Is a directory."},
        UnusableCase{"TooLarge",
                     [](const TempFolder& folder) {
                         std::string text = "[0x10012140]\nFLASH_SIZE=128\nRAM_SIZE=16\n";
                         text.resize(profile::kMaxProfileFileSize + 1, '\r');
                         return folder.Write("config.ini", text);
                     },
                     std::errc::file_too_large, " is larger than 1 MiB, so it was not read."}),
    test_support::RowName);

} // namespace
} // namespace updater
