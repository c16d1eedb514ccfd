// palvorn flash and palvorn list run as a user runs them, on the simulated
// loader: PASS with the dumped flash equal to the image, one plain sentence
// and Fail for what goes wrong, exit 2 for bad usage.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "CaseNames.h"
#include "PalvornProcess.h"

#include <gtest/gtest.h>

namespace {

using test_support::PrintTo;
using updater::test::Palvorn;
using updater::test::ProcessRun;

const QString kFixtures = QStringLiteral(IMAGE_FIXTURES);
// Fast timing for the simulated loader; faults are appended.
const QString kFast = QStringLiteral("--simulate=latency-ms=0,erase-ms=0");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct PassCase {
    const char* name;
    const char* image;
    const char* same; // the binary the dumped flash must equal
    const char* faults;
};

class FlashPasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(FlashPasses, DumpedFlashEqualsTheImage) {
    QTemporaryDir scratch;
    const QString dump = scratch.filePath(QStringLiteral("flash.bin"));
    const ProcessRun run = Palvorn({QStringLiteral("flash"), kFixtures + '/' + GetParam().image,
                                    kFast + QString::fromUtf8(GetParam().faults),
                                    QStringLiteral("--dump-flash"), dump});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("PASS\n"));
    const QByteArray expected = ReadAll(kFixtures + '/' + GetParam().same);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(ReadAll(dump) == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, FlashPasses,
    ::testing::Values(
        PassCase{"Binary49", "b49.bin", "b49.bin", ""},
        PassCase{"Binary128KiB", "b131072.bin", "b131072.bin", ""},
        PassCase{"Hex105", "objcopy-105.hex", "b105.bin", ""},
        PassCase{"HexAt0x100", "srec-start-0x100.hex", "b105.bin", ""},
        PassCase{"ChecksumEchoResent", "b131072.bin", "b131072.bin", ",fault=checksum@5"},
        PassCase{"TwoResends", "b131072.bin", "b131072.bin", ",fault=short@9,fault=checksum@13"},
        PassCase{"StaleDrained", "b105.bin", "b105.bin", ",fault=stale@7"},
        PassCase{"SecondSyncOfConnect", "b105.bin", "b105.bin", ",fault=short@connect:1"}),
    test_support::RowName);

struct FailCase {
    const char* name;
    QStringList arguments;
    const char* sentence;
};

class FlashFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(FlashFails, WithOnePlainSentence) {
    const ProcessRun run = Palvorn(QStringList{QStringLiteral("flash")} + GetParam().arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QStringLiteral("Fail\n"));
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(GetParam().sentence))) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, FlashFails,
    ::testing::Values(
        FailCase{"Unplugged",
                 {kFixtures + "/b131072.bin", kFast + ",fault=unplug@7"},
                 "The ISP device was unplugged."},
        FailCase{"VersionZero",
                 {kFixtures + "/b49.bin", kFast + ",version=0"},
                 "The ISP loader reported version 0, so the chip was let go."},
        FailCase{"DeviceIdZero",
                 {kFixtures + "/b49.bin", kFast + ",device-id=0"},
                 "The chip reported device id 0, so it was let go."},
        FailCase{"UnknownChip",
                 {kFixtures + "/b49.bin", kFast + ",device-id=0x12345678"},
                 "Unknown chip: device id 0x12345678 has no complete section in"},
        FailCase{"TooBigWithTheChecksumReserve",
                 {kFixtures + "/b131072.bin", kFast, "--save-checksum"},
                 "The image is too big: 131072 bytes, but the chip's application flash takes "
                 "at most 131064 (8 bytes are kept for the stored checksum)."},
        FailCase{
            "PastTheEnd", {kFixtures + "/srec-128k-at-64k.hex", kFast}, "The image does not fit"},
        FailCase{"BadImage", {kFixtures + "/bad-checksum.hex", kFast}, "Check sum error!"},
        FailCase{"MissingImage",
                 {kFixtures + "/missing.bin", kFast},
                 "palvorn flash: The image " IMAGE_FIXTURES "/missing.bin does not exist.\n"},
        FailCase{"ImageIsAFolder",
                 {kFixtures, kFast},
                 "palvorn flash: The image " IMAGE_FIXTURES " is a folder, not a file.\n"},
        FailCase{"EmptyImage",
                 {kFixtures + "/empty.hex", kFast},
                 "palvorn flash: The image " IMAGE_FIXTURES "/empty.hex is empty.\n"}),
    test_support::RowName);

struct ProgressCase {
    const char* name;
    const char* image;
    const char* lines; // stderr of a PASS
};

class FlashProgress : public ::testing::TestWithParam<ProgressCase> {};

// Every tenth the bar passes has its line, from 10 %, also when the bar
// jumps past several at once: from 5 to 20 at the first data packet without
// an erase time, and further with a short image.
TEST_P(FlashProgress, IsOneLinePerTenthPassedWhenNotOnATerminal) {
    const ProcessRun run =
        Palvorn({QStringLiteral("flash"), kFixtures + '/' + GetParam().image, kFast});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.toStdString(), GetParam().lines);
}

constexpr const char* kEveryTenth = "10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n100%\n";

INSTANTIATE_TEST_SUITE_P(Images, FlashProgress,
                         ::testing::Values(ProgressCase{"Image128KiB", "b131072.bin", kEveryTenth},
                                           ProgressCase{"Image105", "b105.bin", kEveryTenth},
                                           ProgressCase{"Image48", "b48.bin", kEveryTenth}),
                         test_support::RowName);

TEST(FlashCommand, QuietPrintsOnlyTheResultLine) {
    const ProcessRun run = Palvorn(
        {QStringLiteral("flash"), kFixtures + "/b105.bin", kFast, QStringLiteral("--quiet")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("PASS\n"));
    EXPECT_EQ(run.err, QString());
}

TEST(FlashCommand, QuietKeepsTheReasonOfAFailure) {
    const ProcessRun run = Palvorn({QStringLiteral("flash"), kFixtures + "/b105.bin",
                                    kFast + ",version=0", QStringLiteral("-q")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QStringLiteral("Fail\n"));
    EXPECT_EQ(run.err,
              QStringLiteral(
                  "palvorn flash: The ISP loader reported version 0, so the chip was let go.\n"));
}

TEST(FlashCommand, SaysWhichSimulatedFaultsNeverFired) {
    const ProcessRun run =
        Palvorn({QStringLiteral("flash"), kFixtures + "/b105.bin",
                 kFast + ",fault=unplug@99,fault=short@5,fault=stale@connect:41"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("PASS\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral(
        "palvorn flash: simulated faults that never fired: unplug@99, stale@connect:41\n")))
        << run.err.toStdString();
}

TEST(FlashCommand, SaveOptionsDecideTheChecksumStore) {
    const QString image = kFixtures + "/b105.bin";
    const ProcessRun save =
        Palvorn({QStringLiteral("flash"), image, kFast, QStringLiteral("--verbose"),
                 QStringLiteral("--save-checksum")});
    EXPECT_EQ(save.exitCode, 0);
    EXPECT_TRUE(save.err.contains(QStringLiteral("Set checksum...")));
    const ProcessRun plain =
        Palvorn({QStringLiteral("flash"), image, kFast, QStringLiteral("--verbose"),
                 QStringLiteral("--no-save-checksum")});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_FALSE(plain.err.contains(QStringLiteral("Set checksum...")));
    EXPECT_TRUE(plain.err.contains(QStringLiteral("Send success")));
}

TEST(FlashCommand, BareSimulateUsesTheDefaults) {
    const ProcessRun run =
        Palvorn({QStringLiteral("flash"), QStringLiteral("--simulate"), kFixtures + "/b48.bin"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.LastOutLine(), QStringLiteral("PASS"));
}

struct UsageCase {
    const char* name;
    QStringList arguments; // after "flash"
};

class FlashUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(FlashUsage, IsRefusedWithExitCode2) {
    const ProcessRun run = Palvorn(QStringList{QStringLiteral("flash")} + GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("palvorn flash: "))) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    BadUsage, FlashUsage,
    ::testing::Values(
        UsageCase{"NoFile", {kFast}},
        UsageCase{"TwoFiles", {kFixtures + "/b48.bin", kFixtures + "/b49.bin", kFast}},
        UsageCase{"BothChecksumOptions",
                  {kFixtures + "/b48.bin", kFast, QStringLiteral("--save-checksum"),
                   QStringLiteral("--no-save-checksum")}},
        UsageCase{"DumpWithoutSimulate",
                  {kFixtures + "/b48.bin", QStringLiteral("--dump-flash"),
                   QStringLiteral("/tmp/x")}},
        UsageCase{"UnknownFault",
                  {kFixtures + "/b48.bin", QStringLiteral("--simulate=fault=loud@3")}},
        UsageCase{"UnknownOption",
                  {kFixtures + "/b48.bin", kFast, QStringLiteral("--no-such-option")}}),
    test_support::RowName);

TEST(ListCommand, PrintsTheSimulatedLoader) {
    const ProcessRun run = Palvorn({QStringLiteral("list"), QStringLiteral("--simulate")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("sim:/dev/hidraw-isp SIM0001\n"));
}

TEST(ListCommand, NoDeviceIsAValidAnswerThatIsSaid) {
    const ProcessRun run = Palvorn({QStringLiteral("list")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, QStringLiteral("palvorn list: no ISP loader found (USB 0416:3F00)\n"));
}

} // namespace
