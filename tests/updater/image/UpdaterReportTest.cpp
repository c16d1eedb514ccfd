// Trace lines: the text, " (HH:MM:SS)" with the time flag, CR LF with the
// line-end flag.

#include "UpdaterReport.h"

#include "RecordingReport.h"

#include <gtest/gtest.h>

namespace updater::test {
namespace {

TEST(TraceLine, FlagsAddTimeAndLineEnd) {
    const ClockTime time{9, 5, 7};
    EXPECT_EQ(FormatTraceLine("OK", true, true, time), "OK (09:05:07)\r\n");
    EXPECT_EQ(FormatTraceLine("OK", true, false, time), "OK (09:05:07)");
    EXPECT_EQ(FormatTraceLine("Sending APROM size...", false, false, time),
              "Sending APROM size...");
    EXPECT_EQ(FormatTraceLine("Config0:FFFFFF7E \r\nConfig1:0001E000", false, true, time),
              "Config0:FFFFFF7E \r\nConfig1:0001E000\r\n");
}

TEST(TraceLine, BothFlagsUnlessAStepSaysOtherwise) {
    RecordingReport report;
    report.Trace("Detecting...");
    report.Trace("False", false, false);
    EXPECT_EQ(report.traces, (std::vector<std::string>{"Detecting... (12:34:56)\r\n", "False"}));
}

} // namespace
} // namespace updater::test
