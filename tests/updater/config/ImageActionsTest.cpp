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
        layout.apromSize = 131072;
        layout.dataFlashBase = 0x1F000;
    }

    TempFolder folder;
    ImageSlots images;
    FlashLayout layout;
    ChecksumStore checksumStore;
    RecordingReport report;
};

TEST_F(ImageActionsTest, OpenFileLoadsTheImageAndWritesItsPathToConfigIni) {
    const ConfigIni config(folder.Write("config.ini", "; chips\n[0x10012140]\nFLASH_SIZE=128\n"
                                                      "RAM_SIZE=16\n[PATH]\nAPROM=\nLDROM=\n"));
    const auto image = folder.Write("new.bin", "\x01\x02\x03");
    const OpenFileOutcome outcome =
        OpenApromFile(image, images.aprom, layout, checksumStore, config, report);
    EXPECT_TRUE(outcome.load);
    EXPECT_TRUE(outcome.configWritten);
    EXPECT_EQ(outcome.info.sizeText, "3 Bytes");
    EXPECT_EQ(outcome.info.checksumText, "0x0006");
    EXPECT_EQ(images.aprom.path, image);
    EXPECT_EQ(FileText(config.File()), "; chips\n[0x10012140]\nFLASH_SIZE=128\nRAM_SIZE=16\n"
                                       "[PATH]\nAPROM=" +
                                           image.string() + "\nLDROM=\n");
}

TEST_F(ImageActionsTest, OpenFileOfATooBigFileClearsTheOldChecksumAndStillWritesThePath) {
    const ConfigIni config(folder.Path() / "config.ini");
    images.aprom.record = {0, 10, 0x99, std::nullopt};
    const auto image = folder.Write("big.bin", std::string(131073, '\1'));
    const OpenFileOutcome outcome =
        OpenApromFile(image, images.aprom, layout, checksumStore, config, report);
    EXPECT_EQ(outcome.load.error, ImageError::TooBig);
    EXPECT_EQ(report.messages, (std::vector<ShownMessage>{{"File size is too big", "Error"}}));
    EXPECT_TRUE(outcome.info.tooBig);
    EXPECT_EQ(outcome.info.sizeText, "131073 Bytes");
    EXPECT_EQ(outcome.info.checksumText, "");
    EXPECT_EQ(FileText(config.File()), "[PATH]\nAPROM=" + image.string() + "\n");
}

TEST_F(ImageActionsTest, SaveBoxWritesTheOptionAndMovesTheReserve) {
    const ConfigIni config(folder.Write("config.ini", "[SYS]\nCHECKSUM=0\n"));
    images.aprom.record = {0, 131072, 0x1234, std::nullopt};

    const SaveBoxOutcome on =
        SetStoreChecksum(true, checksumStore, images.aprom.record, layout, config);
    EXPECT_TRUE(on.configWritten);
    EXPECT_EQ(FileText(config.File()), "[SYS]\nCHECKSUM=1\n");
    EXPECT_EQ(checksumStore.Reserve(), 8u);
    EXPECT_TRUE(on.info.tooBig);
    EXPECT_EQ(on.info.checksumText, "");

    const SaveBoxOutcome off =
        SetStoreChecksum(false, checksumStore, images.aprom.record, layout, config);
    EXPECT_EQ(FileText(config.File()), "[SYS]\nCHECKSUM=0\n");
    EXPECT_EQ(checksumStore.Reserve(), 0u);
    EXPECT_FALSE(off.info.tooBig);
    EXPECT_EQ(off.info.checksumText, "0x1234");
}

TEST_F(ImageActionsTest, ConnectLoadsBothImagesThatExist) {
    images.aprom.path = folder.Write("code.bin", "\x05\x06");
    images.dataFlash.path = folder.Write("data.bin", "\x07");
    const auto info = LoadImagesAtConnect(images, layout, checksumStore, report);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sizeText, "2 Bytes");
    EXPECT_EQ(images.aprom.record.checksum, 11);
    EXPECT_EQ(images.dataFlash.record.startAddress, 0x1F000u);
    EXPECT_EQ(images.dataFlash.record.checksum, 7);
}

TEST_F(ImageActionsTest, ConnectWithoutImageFilesLoadsNothing) {
    images.aprom.path = folder.Path() / "code.bin";
    images.dataFlash.path = folder.Path() / "data.bin";
    EXPECT_FALSE(LoadImagesAtConnect(images, layout, checksumStore, report));
    EXPECT_FALSE(images.aprom.watched);
    EXPECT_FALSE(images.dataFlash.watched);
}

TEST_F(ImageActionsTest, ReloadTakesAChangedImageOnly) {
    images.aprom.path = folder.Write("code.bin", "\x01");
    images.dataFlash.path = folder.Path() / "data.bin"; // absent, as usual
    ASSERT_TRUE(LoadImagesAtConnect(images, layout, checksumStore, report));

    EXPECT_FALSE(ReloadChangedImages(images, layout, checksumStore, report).aprom); // unchanged
    folder.Write("code.bin", "\x01\x02\x03");
    Touch(images.aprom.path);
    const ReloadOutcome outcome = ReloadChangedImages(images, layout, checksumStore, report);
    ASSERT_TRUE(outcome.aprom);
    EXPECT_EQ(outcome.aprom->sizeText, "3 Bytes");
    EXPECT_EQ(images.aprom.record.checksum, 6);

    // The absent data-flash file does not stop the application image's watch.
    folder.Write("code.bin", "\x09");
    Touch(images.aprom.path);
    ASSERT_TRUE(ReloadChangedImages(images, layout, checksumStore, report).aprom);
    EXPECT_EQ(images.aprom.record.size, 1u);
}

TEST_F(ImageActionsTest, ReloadStopsWatchingAFileThatIsGone) {
    images.aprom.path = folder.Write("code.bin", "\x01");
    ASSERT_TRUE(LoadImagesAtConnect(images, layout, checksumStore, report));
    std::filesystem::remove(images.aprom.path);
    EXPECT_FALSE(ReloadChangedImages(images, layout, checksumStore, report).aprom);
    EXPECT_FALSE(images.aprom.watched);
    folder.Write("code.bin", "\x01\x02");
    EXPECT_FALSE(ReloadChangedImages(images, layout, checksumStore, report)
                     .aprom); // until the next load arms it
}

TEST_F(ImageActionsTest, ReloadTakesAChangedDataFlashImage) {
    images.aprom.path = folder.Path() / "code.bin";
    images.dataFlash.path = folder.Write("data.bin", "\x01");
    LoadImagesAtConnect(images, layout, checksumStore, report);
    folder.Write("data.bin", "\x01\x01");
    Touch(images.dataFlash.path);
    const ReloadOutcome outcome = ReloadChangedImages(images, layout, checksumStore, report);
    EXPECT_FALSE(outcome.aprom);
    EXPECT_TRUE(outcome.dataFlashReloaded);
    EXPECT_EQ(images.dataFlash.record.size, 2u);
}

TEST(ProgramFolder, DefaultImagesSitBesideTheProgram) {
    ImageSlots images;
    RecordingReport report;
    SetDefaultImagePaths("/opt/palvorn/bin/palvorn", images, report);
    EXPECT_EQ(images.aprom.path, "/opt/palvorn/bin/code.bin");
    EXPECT_EQ(images.dataFlash.path, "/opt/palvorn/bin/data.bin");
    EXPECT_TRUE(report.traces.empty());
}

TEST(ProgramFolder, WithoutAFolderThePathsStayEmpty) {
    ImageSlots images;
    RecordingReport report;
    SetDefaultImagePaths("", images, report);
    EXPECT_TRUE(images.aprom.path.empty());
    EXPECT_TRUE(images.dataFlash.path.empty());
    EXPECT_EQ(report.traces,
              std::vector<std::string>{"Failed to get current path! (12:34:56)\r\n"});
}

} // namespace
} // namespace updater::test
