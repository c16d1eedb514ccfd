// palvorn's command line as a user meets it: bad usage exits 2 with one line
// that names the program and the command, -V is the version and -v verbose,
// each command's help shows its own usage and options only, and the top
// level lists the commands and --simulate.

#include <QString>
#include <QStringList>

#include "CaseNames.h"
#include "PalvornProcess.h"

#include <gtest/gtest.h>

namespace {

using test_support::PrintTo;
using updater::test::Palvorn;
using updater::test::ProcessRun;

const QString kFixtures = QStringLiteral(IMAGE_FIXTURES);

struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* prefix; // how the one error line begins
};

class BadUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(BadUsage, ExitsWith2AndNamesProgramAndCommand) {
    const ProcessRun run = Palvorn(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(GetParam().prefix))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadUsage,
    ::testing::Values(
        UsageCase{"InspectWithoutFile", {"inspect"}, "palvorn inspect: "},
        UsageCase{"InspectWithTwoFiles",
                  {"inspect", kFixtures + "/b48.bin", kFixtures + "/b49.bin"},
                  "palvorn inspect: "},
        UsageCase{"InspectUnknownOption",
                  {"inspect", "--bogus", kFixtures + "/b48.bin"},
                  "palvorn inspect: "},
        UsageCase{"ListWithAnArgument", {"list", "x"}, "palvorn list: "},
        UsageCase{
            "ListWithBadSimulatorSettings", {"list", "--simulate=fault=loud@3"}, "palvorn list: "},
        UsageCase{"FaultOnAReplyNumber",
                  {"flash", kFixtures + "/b48.bin", "--simulate=fault=unplug@10"},
                  "palvorn flash: "},
        UsageCase{"InspectWithMissingConfig",
                  {"--config", "/nonexistent/x.ini", "inspect", kFixtures + "/b48.bin"},
                  "palvorn inspect: --config: config.ini /nonexistent/x.ini does "
                  "not exist; see"},
        UsageCase{"FlashWithConfigFolder",
                  {"flash", "--config", kFixtures, "--simulate", kFixtures + "/b48.bin"},
                  "palvorn flash: --config: config.ini "},
        UsageCase{"ListWithMissingConfig",
                  {"list", "--config=/nonexistent/x.ini"},
                  "palvorn list: --config: "},
        UsageCase{"WindowWithMissingConfig",
                  {"--config", "/nonexistent/x.ini"},
                  "palvorn: --config: config.ini /nonexistent/x.ini does not "
                  "exist."},
        UsageCase{"UnknownTopLevelOption", {"--bogus"}, "palvorn: "},
        UsageCase{"LowerCaseVAloneIsNoVersion", {"-v"}, "palvorn: "},
        UsageCase{"UnknownCommand", {"inspekt", "x"}, "palvorn: "}),
    test_support::RowName);

TEST(CommandLine, FaultOnAReplyNumberSaysRequestsAreOdd) {
    const ProcessRun run = Palvorn({"flash", kFixtures + "/b48.bin", "--simulate=fault=unplug@10"});
    EXPECT_TRUE(run.err.contains(QStringLiteral("odd"))) << run.err.toStdString();
}

// A command line with a name for its row.
struct Arguments {
    const char* name;
    QStringList arguments;
};

class VersionOption : public ::testing::TestWithParam<Arguments> {};

TEST_P(VersionOption, PrintsNameAndVersion) {
    const ProcessRun run = Palvorn(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("palvorn "))) << run.out.toStdString();
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 1);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, VersionOption,
                         ::testing::Values(Arguments{"CapitalV", {"-V"}},
                                           Arguments{"Long", {"--version"}},
                                           Arguments{"AfterACommand", {"flash", "-V"}}),
                         test_support::RowName);

TEST(CommandLine, LowerCaseVIsVerbose) {
    const ProcessRun run =
        Palvorn({"flash", kFixtures + "/b105.bin", "--simulate=latency-ms=0,erase-ms=0", "-v"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Send success"))) << run.err.toStdString();
}

struct HelpCase {
    const char* command;
    const char* usage;       // the first line
    QStringList shows;       // options and texts it has
    QStringList doesNotShow; // what belongs to other commands or the top level
};

void PrintTo(const HelpCase& row, std::ostream* out) {
    *out << row.command;
}

class CommandHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(CommandHelp, ShowsOnlyItsOwnUsageAndOptions) {
    const ProcessRun run = Palvorn({QString::fromUtf8(GetParam().command), "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.section(QLatin1Char('\n'), 0, 0), QString::fromUtf8(GetParam().usage));
    for (const QString& text : GetParam().shows) {
        EXPECT_TRUE(run.out.contains(text)) << text.toStdString() << "\n" << run.out.toStdString();
    }
    for (const QString& text : GetParam().doesNotShow) {
        EXPECT_FALSE(run.out.contains(text)) << text.toStdString() << "\n" << run.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandHelp,
    ::testing::Values(
        HelpCase{"flash",
                 "Usage: palvorn flash [options] FILE",
                 {"--save-checksum", "--simulate", "--quiet", "--verbose", "-V, --version"},
                 {"Commands:", "inspect FILE", "Arguments:\n  flash"}},
        HelpCase{"inspect",
                 "Usage: palvorn inspect [options] FILE",
                 {"FILE"},
                 {"Commands:", "--save-checksum", "--simulate", "Arguments:\n  inspect"}},
        HelpCase{"list",
                 "Usage: palvorn list [options]",
                 {"--simulate"},
                 {"Commands:", "--save-checksum", "Arguments:"}}),
    [](const auto& info) { return std::string(info.param.command); });

class TopLevelHelp : public ::testing::TestWithParam<Arguments> {};

TEST_P(TopLevelHelp, ListsTheCommandsAndSimulate) {
    const ProcessRun run = Palvorn(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char* text : {"flash FILE", "inspect FILE", "list", "--simulate", "-V, --version"}) {
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(text))) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, TopLevelHelp,
                         ::testing::Values(Arguments{"Help", {"--help"}},
                                           Arguments{"SimulateThenHelp", {"--simulate", "--help"}},
                                           Arguments{"SimulateSettingsThenH",
                                                     {"--simulate=latency-ms=2", "-h"}}),
                         test_support::RowName);

// The window started on a host without a display: one line that says so and
// names the command line, exit 1, instead of Qt's abort.
TEST(WindowWithoutDisplay, ExitsOneNamingTheCommandLine) {
    for (const QStringList& arguments : {QStringList{}, QStringList{"--simulate"}}) {
        QTemporaryDir runtime;
        QProcessEnvironment environment = updater::test::RunEnvironment(runtime.path());
        for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(display));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(PALVORN_PROGRAM), arguments);
        const ProcessRun run = test_support::FinishRun(process, 60000);
        EXPECT_EQ(run.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(run.err, QStringLiteral("palvorn: no display for the window (DISPLAY and "
                                          "WAYLAND_DISPLAY are not set); the commands need none: "
                                          "palvorn --help\n"));
    }
}

} // namespace
