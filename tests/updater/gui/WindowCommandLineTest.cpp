// Which command lines open the window, and what the window's options give.

#include "WindowCommandLine.h"
#include "CaseNames.h"
#include "SimulateOption.h"

#include "IspClock.h"

#include <gtest/gtest.h>

namespace updater::test {
namespace {

struct CommandLineCase {
    const char* name;
    QStringList arguments; // after the program name
    bool window;
};

using test_support::PrintTo;

class WindowCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(WindowCommandLineTest, DecidesBetweenWindowAndCommandLine) {
    QCommandLineParser parser;
    const QStringList arguments = QStringList{"palvorn"} + GetParam().arguments;
    EXPECT_EQ(gui::ParseWindowCommandLine(parser, arguments), GetParam().window);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowCommandLineTest,
    ::testing::Values(CommandLineCase{"Nothing", {}, true},
                      CommandLineCase{"SimulateAlone", {"--simulate"}, true},
                      CommandLineCase{"SimulateWithSettings", {"--simulate=fault=silent@9"}, true},
                      CommandLineCase{"Config", {"--config", "/tmp/x.ini"}, true},
                      CommandLineCase{
                          "ConfigAndSimulate", {"--config=/tmp/x.ini", "--simulate"}, true},
                      CommandLineCase{"Inspect", {"inspect", "code.bin"}, false},
                      CommandLineCase{"FlashSimulated", {"flash", "code.bin", "--simulate"}, false},
                      CommandLineCase{"List", {"list"}, false},
                      CommandLineCase{"Help", {"--help"}, false},
                      CommandLineCase{"Version", {"--version"}, false},
                      CommandLineCase{"UnknownOption", {"--verbose"}, false}),
    test_support::RowName);

TEST(WindowCommandLine, SimulateChoosesTheSimulatedLoaderWithItsSettings) {
    QCommandLineParser parser;
    ASSERT_TRUE(gui::ParseWindowCommandLine(
        parser, {"palvorn", "--simulate=device-id=0x1234,latency-ms=3"}));
    ManualIspClock clock;
    cli::BusChoice choice = cli::ChooseBus(parser, clock);
    ASSERT_NE(choice.sim, nullptr);
    EXPECT_EQ(choice.sim->Inspect([](const auto& loader) { return loader.Settings().deviceId; }),
              0x1234u);
}

TEST(WindowCommandLine, BadSimulateSettingsAreReported) {
    QCommandLineParser parser;
    ASSERT_TRUE(gui::ParseWindowCommandLine(parser, {"palvorn", "--simulate=fault=wobble@3"}));
    ManualIspClock clock;
    cli::BusChoice choice = cli::ChooseBus(parser, clock);
    EXPECT_EQ(choice.bus, nullptr);
    EXPECT_FALSE(choice.error.empty());
}

TEST(WindowCommandLine, WithoutSimulateTheSystemDevicesAreUsed) {
    QCommandLineParser parser;
    ASSERT_TRUE(gui::ParseWindowCommandLine(parser, {"palvorn", "--config", "/tmp/x.ini"}));
    ManualIspClock clock;
    cli::BusChoice choice = cli::ChooseBus(parser, clock);
    EXPECT_NE(choice.bus, nullptr);
    EXPECT_EQ(choice.sim, nullptr);
}

} // namespace
} // namespace updater::test
