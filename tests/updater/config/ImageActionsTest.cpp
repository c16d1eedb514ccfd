// What Open File, the "Save" box, the loads at connect and the reload on
// activation do to the images and to config.ini.

#include "ImageActions.h"
#include "ImageReload.h"
#include "ProgramFolder.h"

#include "RecordingReport.h"
#include "TempFolder.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace updater::test {

using test_support::TempFolder;
namespace {

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Moves a file's last-write time as an editor's save would.
void Touch(const std::filesystem::path& path) {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                               std::chrono::seconds(2));
}

class ImageActionsTest : public ::testing::Test {
protected:
    ImageActionsTest() {
        data.layout.apromSize = 131072;
        data.layout.dataFlashBase = 0x1F000;
    }

    TempFolder folder;
    UpdaterData data;
    RecordingReport report;
};

TEST_F(ImageActionsTest, OpenFileLoadsTheImageAndWritesItsPathToConfigIni) {
    const ConfigIni config(folder.Write("config.ini", "; chips\n[0x10012140]\nFLASH_SIZE=128\n"
                                                      "RAM_SIZE=16\n[PATH]\nAPROM=\nLDROM=\n"));
    const auto image = folder.Write("new.bin", "\x01\x02\x03");
    const OpenFileOutcome outcome = OpenApromFile(image, data, config, report);
    EXPECT_TRUE(outcome.load);
    EXPECT_TRUE(outcome.configWritten);
    EXPECT_EQ(outcome.info.sizeText, "3 Bytes");
    EXPECT_EQ(outcome.info.checksumText, "0x0006");
    EXPECT_EQ(data.apromPath, image);
    EXPECT_EQ(FileText(config.File()), "; chips\n[0x10012140]\nFLASH_SIZE=128\nRAM_SIZE=16\n"
                                       "[PATH]\nAPROM=" +
                                           image.string() + "\nLDROM=\n");
}

TEST_F(ImageActionsTest, OpenFileOfATooBigFileClearsTheOldChecksumAndStillWritesThePath) {
    const ConfigIni config(folder.Path() / "config.ini");
    data.apromRecord = {0, 10, 0x99, std::nullopt};
    const auto image = folder.Write("big.bin", std::string(131073, '\1'));
    const OpenFileOutcome outcome = OpenApromFile(image, data, config, report);
    EXPECT_EQ(outcome.load.error, ImageError::TooBig);
    EXPECT_EQ(report.messages, (std::vector<ShownMessage>{{"File size is too big", "Error"}}));
    EXPECT_TRUE(data.tooBig);
    EXPECT_EQ(outcome.info.sizeText, "131073 Bytes");
    EXPECT_EQ(outcome.info.checksumText, "");
    EXPECT_EQ(FileText(config.File()), "[PATH]\nAPROM=" + image.string() + "\n");
}

TEST_F(ImageActionsTest, SaveBoxWritesTheOptionAndMovesTheReserve) {
    const ConfigIni config(folder.Write("config.ini", "[SYS]\nCHECKSUM=0\n"));
    data.apromRecord = {0, 131072, 0x1234, std::nullopt};

    const SaveBoxOutcome on = SetStoreChecksum(true, data, config);
    EXPECT_TRUE(on.configWritten);
    EXPECT_EQ(FileText(config.File()), "[SYS]\nCHECKSUM=1\n");
    EXPECT_EQ(data.checksumReserve, 8u);
    EXPECT_TRUE(data.tooBig);
    EXPECT_EQ(on.info.checksumText, "");

    const SaveBoxOutcome off = SetStoreChecksum(false, data, config);
    EXPECT_EQ(FileText(config.File()), "[SYS]\nCHECKSUM=0\n");
    EXPECT_EQ(data.checksumReserve, 0u);
    EXPECT_FALSE(data.tooBig);
    EXPECT_EQ(off.info.checksumText, "0x1234");
}

TEST_F(ImageActionsTest, ConnectLoadsBothImagesThatExist) {
    data.apromPath = folder.Write("code.bin", "\x05\x06");
    data.dataFlashPath = folder.Write("data.bin", "\x07");
    const auto info = LoadImagesAtConnect(data, report);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sizeText, "2 Bytes");
    EXPECT_EQ(data.apromRecord.checksum, 11);
    EXPECT_EQ(data.dataFlashRecord.startAddress, 0x1F000u);
    EXPECT_EQ(data.dataFlashRecord.checksum, 7);
}

TEST_F(ImageActionsTest, ConnectWithoutImageFilesLoadsNothing) {
    data.apromPath = folder.Path() / "code.bin";
    data.dataFlashPath = folder.Path() / "data.bin";
    EXPECT_FALSE(LoadImagesAtConnect(data, report));
    EXPECT_FALSE(data.apromWatched);
    EXPECT_FALSE(data.dataFlashWatched);
}

TEST_F(ImageActionsTest, ReloadTakesAChangedImageOnly) {
    data.apromPath = folder.Write("code.bin", "\x01");
    data.dataFlashPath = folder.Path() / "data.bin"; // absent, as usual
    ASSERT_TRUE(LoadImagesAtConnect(data, report));

    EXPECT_FALSE(ReloadChangedImages(data, report).aprom); // unchanged
    folder.Write("code.bin", "\x01\x02\x03");
    Touch(data.apromPath);
    const ReloadOutcome outcome = ReloadChangedImages(data, report);
    ASSERT_TRUE(outcome.aprom);
    EXPECT_EQ(outcome.aprom->sizeText, "3 Bytes");
    EXPECT_EQ(data.apromRecord.checksum, 6);

    // The absent data-flash file does not stop the application image's watch.
    folder.Write("code.bin", "\x09");
    Touch(data.apromPath);
    ASSERT_TRUE(ReloadChangedImages(data, report).aprom);
    EXPECT_EQ(data.apromRecord.size, 1u);
}

TEST_F(ImageActionsTest, ReloadStopsWatchingAFileThatIsGone) {
    data.apromPath = folder.Write("code.bin", "\x01");
    ASSERT_TRUE(LoadImagesAtConnect(data, report));
    std::filesystem::remove(data.apromPath);
    EXPECT_FALSE(ReloadChangedImages(data, report).aprom);
    EXPECT_FALSE(data.apromWatched);
    folder.Write("code.bin", "\x01\x02");
    EXPECT_FALSE(ReloadChangedImages(data, report).aprom); // until the next load arms it
}

TEST_F(ImageActionsTest, ReloadTakesAChangedDataFlashImage) {
    data.apromPath = folder.Path() / "code.bin";
    data.dataFlashPath = folder.Write("data.bin", "\x01");
    LoadImagesAtConnect(data, report);
    folder.Write("data.bin", "\x01\x01");
    Touch(data.dataFlashPath);
    const ReloadOutcome outcome = ReloadChangedImages(data, report);
    EXPECT_FALSE(outcome.aprom);
    EXPECT_TRUE(outcome.dataFlashReloaded);
    EXPECT_EQ(data.dataFlashRecord.size, 2u);
}

TEST(ProgramFolder, DefaultImagesSitBesideTheProgram) {
    UpdaterData data;
    RecordingReport report;
    SetDefaultImagePaths("/opt/palvorn/bin/palvorn", data, report);
    EXPECT_EQ(data.programFolder, "/opt/palvorn/bin/");
    EXPECT_EQ(data.apromPath, "/opt/palvorn/bin/code.bin");
    EXPECT_EQ(data.dataFlashPath, "/opt/palvorn/bin/data.bin");
    EXPECT_TRUE(report.traces.empty());
}

TEST(ProgramFolder, WithoutAFolderThePathsStayEmpty) {
    UpdaterData data;
    RecordingReport report;
    SetDefaultImagePaths("", data, report);
    EXPECT_EQ(data.programFolder, "");
    EXPECT_TRUE(data.apromPath.empty());
    EXPECT_TRUE(data.dataFlashPath.empty());
    EXPECT_EQ(report.traces,
              std::vector<std::string>{"Failed to get current path! (12:34:56)\r\n"});
}

} // namespace
} // namespace updater::test
