// The station's log as the disk sees it: lines from earlier runs stay, each
// new line goes in whole, a half line left by a crash is not glued onto, a
// line the disk cannot take is cut off again, and a log on a full disk is
// refused when it is opened.

#include "StationLog.h"
#include "CaseNames.h"
#include "SmallFilesystem.h"
#include "TempFolder.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace updater::cli {
namespace {

using test_support::PrintTo;
using test_support::ReadBytes;
using test_support::SmallFilesystem;
using test_support::WriteBytes;

// A log line of about `size` bytes.
QJsonObject LineOf(std::size_t size) {
    return {{QStringLiteral("unit"), QString(static_cast<qsizetype>(size), QLatin1Char('u'))}};
}

std::string TextOf(std::size_t size) {
    return "{\"unit\":\"" + std::string(size, 'u') + "\"}\n";
}

struct EarlierCase {
    const char* name;
    const char* before; // the file before the run; null: no file
    const char* after;  // with the lines {"unit":"u"} and {"unit":"uu"} appended
};

class EarlierLines : public ::testing::TestWithParam<EarlierCase> {};

TEST_P(EarlierLines, StayAndTheNewLinesFollowOnLinesOfTheirOwn) {
    test_support::TempFolder folder;
    const auto path = folder / "units.jsonl";
    if (GetParam().before != nullptr) {
        WriteBytes(path, GetParam().before);
    }
    std::string error;
    auto log = StationLog::Open(path.string(), error);
    ASSERT_TRUE(log) << error;
    EXPECT_TRUE(log->Append(LineOf(1), error)) << error;
    EXPECT_TRUE(log->Append(LineOf(2), error)) << error;
    EXPECT_EQ(ReadBytes(path), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, EarlierLines,
    ::testing::Values(EarlierCase{"NewFile", nullptr, "{\"unit\":\"u\"}\n{\"unit\":\"uu\"}\n"},
                      EarlierCase{"EmptyFile", "", "{\"unit\":\"u\"}\n{\"unit\":\"uu\"}\n"},
                      EarlierCase{"WholeLines", "{\"a\":1}\n",
                                  "{\"a\":1}\n{\"unit\":\"u\"}\n{\"unit\":\"uu\"}\n"},
                      EarlierCase{"HalfLineOfACrash", "{\"a\":1}\n{\"b\":",
                                  "{\"a\":1}\n{\"b\":\n{\"unit\":\"u\"}\n{\"unit\":\"uu\"}\n"}),
    test_support::RowName);

TEST(StationLog, AFolderOrAMissingFolderIsRefused) {
    test_support::TempFolder folder;
    std::string error;
    EXPECT_FALSE(StationLog::Open(folder.Path().string(), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(StationLog::Open((folder / "no/such.jsonl").string(), error));
    EXPECT_EQ(error, "No such file or directory");
}

class StationLogOnASmallDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk.Problem().empty()) {
            GTEST_SKIP() << disk.Problem();
        }
    }

    SmallFilesystem disk{4};
    const std::filesystem::path path = disk.Path() / "units.jsonl";
};

TEST_F(StationLogOnASmallDisk, IsRefusedWhenTheDiskHasNoRoomForALine) {
    WriteBytes(path, TextOf(100));
    disk.FillUpTo(0);
    std::string error;
    EXPECT_FALSE(StationLog::Open(path.string(), error));
    EXPECT_EQ(error, "no room for another line: No space left on device");
    EXPECT_EQ(ReadBytes(path), TextOf(100));
}

TEST_F(StationLogOnASmallDisk, ALineTheDiskCannotTakeIsCutOffAndTheNextLineStartsClean) {
    // Lines from earlier runs fill one page but for 10 bytes; one page is
    // left free.
    const std::string earlier = TextOf(SmallFilesystem::kPage - 10 - 12);
    ASSERT_EQ(earlier.size(), SmallFilesystem::kPage - 10);
    WriteBytes(path, earlier);
    disk.FillUpTo(1);
    std::string error;
    auto log = StationLog::Open(path.string(), error);
    ASSERT_TRUE(log) << error;

    ASSERT_TRUE(log->Append(LineOf(3000), error)) << error;
    // Some 1100 bytes are left: half of this line would fit.
    EXPECT_FALSE(log->Append(LineOf(3000), error));
    EXPECT_TRUE(error.starts_with("the disk took only ")) << error;
    EXPECT_EQ(ReadBytes(path), earlier + TextOf(3000));
    // Nothing of the cut line is left for the next one to be glued onto.
    ASSERT_TRUE(log->Append(LineOf(100), error)) << error;
    EXPECT_EQ(ReadBytes(path), earlier + TextOf(3000) + TextOf(100));
}

} // namespace
} // namespace updater::cli
