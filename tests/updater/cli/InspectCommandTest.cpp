// palvorn inspect, run as a user runs it: one line on stdout and exit 0 for
// every image srec_cat and objcopy make within 128 KiB; the message on
// stderr after the program's and command's name, and exit 1, for the rest.

#include <QString>
#include <QStringList>

#include "PalvornProcess.h"

#include <gtest/gtest.h>

namespace {

using updater::test::Palvorn;
using updater::test::ProcessRun;

const QString kFixtures = QStringLiteral(IMAGE_FIXTURES);

struct InspectCase {
    const char* file;
    const char* out;
};

void PrintTo(const InspectCase& c, std::ostream* out) {
    *out << c.file;
}

class InspectTest : public ::testing::TestWithParam<InspectCase> {};

TEST_P(InspectTest, PrintsOneLine) {
    const ProcessRun run = Palvorn({QStringLiteral("inspect"), kFixtures + '/' + GetParam().file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.toStdString(), GetParam().out);
    EXPECT_EQ(run.err.toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    ToolMade, InspectTest,
    ::testing::Values(
        InspectCase{"objcopy-48.hex", "start=0x00000000 size=48 checksum=0x070A\n"},
        InspectCase{"objcopy-49.hex", "start=0x00000000 size=49 checksum=0x0753\n"},
        InspectCase{"objcopy-104.hex", "start=0x00000000 size=104 checksum=0x10B6\n"},
        InspectCase{"objcopy-105.hex", "start=0x00000000 size=105 checksum=0x1109\n"},
        InspectCase{"objcopy-131072.hex", "start=0x00000000 size=131072 checksum=0x118B\n"},
        InspectCase{"objcopy-128k-start.hex", "start=0x00000000 size=131072 checksum=0x118B\n"},
        InspectCase{"objcopy-128k-linear.hex", "start=0x08000000 size=131072 checksum=0x118B\n"},
        InspectCase{"srec-start-0x100.hex", "start=0x00000100 size=105 checksum=0x1109\n"},
        InspectCase{"srec-crlf-05.hex", "start=0x00000100 size=105 checksum=0x1109\n"},
        InspectCase{"srec-segment-gap-03.hex", "start=0x00000100 size=126769 checksum=0x185C\n"},
        InspectCase{"srec-lower-case.hex", "start=0x00000100 size=126769 checksum=0x185C\n"},
        InspectCase{"srec-linear-gap.hex", "start=0x0002FFF0 size=577 checksum=0x0E5D\n"},
        InspectCase{"srec-128k-at-64k.hex", "start=0x00010000 size=131072 checksum=0x118B\n"},
        InspectCase{"upper-extension.HEX", "start=0x00000100 size=105 checksum=0x1109\n"},
        InspectCase{"zero-sum.hex", "start=0x00000000 size=514 checksum=0x0000\n"},
        InspectCase{"b48.bin", "start=0x00000000 size=48 checksum=0x070A\n"},
        InspectCase{"b131072.bin", "start=0x00000000 size=131072 checksum=0x118B\n"},
        InspectCase{"code.hex.bin", "start=0x00000000 size=105 checksum=0x1109\n"}));

struct FailureCase {
    const char* file;
    const char* err;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.file;
}

class InspectFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(InspectFailureTest, PrintsTheMessageOnStderr) {
    const QString file = kFixtures + '/' + GetParam().file;
    const ProcessRun run = Palvorn({QStringLiteral("inspect"), file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.toStdString(), "");
    EXPECT_EQ(run.err.toStdString(),
              "palvorn inspect: " + QString::fromUtf8(GetParam().err).arg(file).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, InspectFailureTest,
    ::testing::Values(FailureCase{"b131073.bin", "File size is too big\n"},
                      FailureCase{"too-wide.hex", "File size is too big\n"},
                      FailureCase{"bad-checksum.hex", "Check sum error!\n"},
                      FailureCase{"no-colon.hex", "Line 3 of %1 does not begin with ':'.\n"},
                      FailureCase{"blank-line.hex", "Line 6 of %1 does not begin with ':'.\n"},
                      FailureCase{"no-end.hex", "%1 has no Intel HEX end-of-file record.\n"},
                      FailureCase{"short-line.hex",
                                  "Line 2 of %1 is not a complete Intel HEX record.\n"},
                      FailureCase{"not-there.bin", "Cannot open %1 as a file for reading.\n"}));

TEST(PalvornCommandLine, HelpNamesTheInspectCommand) {
    const ProcessRun run = Palvorn({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("inspect FILE"))) << run.out.toStdString();
}

TEST(PalvornCommandLine, InspectWithoutAFileIsRefused) {
    const ProcessRun run = Palvorn({QStringLiteral("inspect")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("FILE"))) << run.err.toStdString();
}

TEST(PalvornCommandLine, UnknownCommandIsRefused) {
    const ProcessRun run = Palvorn({QStringLiteral("inspekt"), QStringLiteral("x")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("inspekt"))) << run.err.toStdString();
}

} // namespace
