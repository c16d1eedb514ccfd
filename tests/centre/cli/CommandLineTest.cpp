// tessivar's command line without a display: help, version, bad usage, and
// the refusal of an SDK library that lacks part of the interface.

#include "CaseNames.h"
#include "TessivarProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace centre::test {
namespace {

using test_support::PrintTo;

struct InfoCase {
    const char* name;
    QStringList arguments;
    const char* firstLine; // what stdout starts with
};

class InformationOption : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InformationOption, AnswersWithoutADisplay) {
    const ProcessRun run = Tessivar(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.startsWith(QLatin1String(GetParam().firstLine))) << qPrintable(run.out);
    EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err);
}

INSTANTIATE_TEST_SUITE_P(
    , InformationOption,
    ::testing::Values(InfoCase{"Help", {"--help"}, "Usage: "},
                      InfoCase{"ShortHelp", {"-h"}, "Usage: "},
                      InfoCase{"HelpAll", {"--help-all"}, "Usage: "},
                      InfoCase{"Version", {"--version"}, "Tessivar " TESSIVAR_VERSION_TEXT},
                      InfoCase{"ShortVersion", {"-V"}, "Tessivar " TESSIVAR_VERSION_TEXT}),
    test_support::RowName);

struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* problem; // part of the one line on stderr
};

class BadUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(BadUsage, ExitsTwoWithOneLineNamingTheProgram) {
    const ProcessRun run = Tessivar(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    ASSERT_EQ(run.ErrLines().size(), 1) << qPrintable(run.err);
    EXPECT_TRUE(run.err.startsWith(QLatin1String("tessivar"))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QLatin1String(GetParam().problem))) << qPrintable(run.err);
    EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
}

INSTANTIATE_TEST_SUITE_P(, BadUsage,
                         ::testing::Values(UsageCase{"UnknownOption", {"--bogus"}, "'bogus'"},
                                           UsageCase{"UnknownShortOption", {"-x"}, "'x'"},
                                           UsageCase{
                                               "UnknownCommand", {"frobnicate"}, "'frobnicate'"}),
                         test_support::RowName);

// Started as a window on a host without a display (Tessivar() runs without
// one): one line that says so and names the command line, not Qt's abort.
class WindowWithoutDisplay : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowWithoutDisplay, ExitsOneNamingTheCommandLine) {
    const ProcessRun run = Tessivar({}, {{"QT_QPA_PLATFORM", GetParam()}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
    ASSERT_EQ(run.ErrLines().size(), 1) << qPrintable(run.err);
    EXPECT_TRUE(run.err.startsWith(QLatin1String("tessivar: no display for the window (")))
        << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QLatin1String("tessivar --help"))) << qPrintable(run.err);
}

// "": the platform Qt picks by itself; "xcb": chosen, without DISPLAY.
INSTANTIATE_TEST_SUITE_P(, WindowWithoutDisplay, ::testing::Values("", "xcb"),
                         [](const auto& info) {
                             return *info.param == '\0' ? std::string("DefaultPlatform")
                                                        : std::string(info.param);
                         });

// A library that lacks one of the ten operations is refused before anything
// runs, whichever operation it is; the whole stand-in is taken.
class IncompleteSdk : public ::testing::TestWithParam<const char*> {};

std::map<std::string, std::string> WithSdkLacking(const std::string& operation) {
    return {{"LD_LIBRARY_PATH", std::string(STAND_IN_SDK_FOLDER) + "/sdk-lacking-" + operation}};
}

TEST_P(IncompleteSdk, IsRefusedAtStartWithItsName) {
    const ProcessRun run = Tessivar({"--version"}, WithSdkLacking(GetParam()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
    ASSERT_EQ(run.ErrLines().size(), 1) << qPrintable(run.err);
    EXPECT_TRUE(run.err.startsWith(QLatin1String("tessivar: ")));
    EXPECT_TRUE(run.err.contains(QLatin1String(GetParam()) + QLatin1Char(';')))
        << qPrintable(run.err);
}

INSTANTIATE_TEST_SUITE_P(, IncompleteSdk,
                         ::testing::Values("TRELDA_OPEN", "TRELDA_GET_BOX_PROPERTY",
                                           "TRELDA_SET_BOX_PROPERTY",
                                           "TRELDA_GET_MORVIBOX_PROPERTY",
                                           "TRELDA_SET_MORVIBOX_PROPERTY",
                                           "TRELDA_GET_MORVIBOX_REG", "TRELDA_SET_MORVIBOX_REG",
                                           "TRELDA_GET_VIDEO_PROC_AMP", "TRELDA_SET_VIDEO_PROC_AMP",
                                           "TRELDA_GET_MORVIBOX_PROC_AMP"));

TEST(WholeStandInSdk, IsTaken) {
    const ProcessRun run = Tessivar({"--version"}, WithSdkLacking("WHOLE"));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.startsWith(QLatin1String("Tessivar "))) << qPrintable(run.out);
}

} // namespace
} // namespace centre::test
