// The command-line pieces on a made-up program, "frobber", with one command
// "mix A B" that takes --speed N: which command the first pass finds, what
// --help, --help-all, --version and bad usage print, and what the second
// pass leaves to the command.

#include "CommandDispatch.h"
#include "CaseNames.h"
#include "ExitStatus.h"
#include "GeneralOptions.h"
#include "UsageText.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// A stream that keeps what is written to it, for a piece's out or err.
class Captured {
public:
    Captured() : m_file(::open_memstream(&m_buffer, &m_size)) {}
    ~Captured() {
        std::fclose(m_file);
        std::free(m_buffer);
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    std::FILE* File() const { return m_file; }
    std::string Text() {
        std::fflush(m_file);
        return std::string(m_buffer, m_size);
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

void AddFrobberOptions(QCommandLineParser& parser) {
    cmdline::AddGeneralOptions(parser, QStringLiteral("Shows the frobber's version."));
}

// The frobber's table of commands, as a program keeps one.
struct FrobberCommand {
    const char* name;
    const char* syntax;
    const char* summary;
};

const FrobberCommand kFrobberCommands[] = {{"mix", "A B", "mixes A into B"}, {"stop", "", "stops"}};

const cmdline::ProgramSyntax kFrobber{
    QStringLiteral("frobber"),
    QStringLiteral("Frobs things.\n\n") +
        cmdline::CommandList(QStringLiteral("frobber"), cmdline::SummariesOf(kFrobberCommands), 10),
    AddFrobberOptions};

cmdline::CommandChoice Choose(const QStringList& arguments, Captured& out, Captured& err) {
    return cmdline::ChooseCommand(
        kFrobber, QStringList{QStringLiteral("frobber")} + arguments,
        [](const QString& name) {
            return std::ranges::any_of(kFrobberCommands, [&](const FrobberCommand& command) {
                return name == QLatin1String(command.name);
            });
        },
        out.File(), err.File());
}

struct ChoiceCase {
    const char* name;
    QStringList arguments;
    const char* command; // what the first pass finds; "" for none
    int exitCode;        // without a command
    const char* out;     // the first line on out, or ""
    const char* err;     // all of err
};

using test_support::PrintTo;

class FirstPass : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FirstPass, FindsTheCommandOrAnswersItself) {
    Captured out;
    Captured err;
    const ChoiceCase& row = GetParam();
    const cmdline::CommandChoice choice = Choose(row.arguments, out, err);
    EXPECT_EQ(choice.name.toStdString(), row.command);
    if (*row.command == '\0') {
        EXPECT_EQ(choice.exitCode, row.exitCode);
    }
    EXPECT_EQ(FirstLine(out.Text()), row.out);
    EXPECT_EQ(err.Text(), row.err);
}

INSTANTIATE_TEST_SUITE_P(
    , FirstPass,
    ::testing::Values(
        ChoiceCase{"Command", {"mix", "a", "b"}, "mix", 0, "", ""},
        // The command's own options are not known yet: its pass judges them.
        ChoiceCase{"CommandWithItsOwnOptions", {"mix", "--speed=3", "--bogus"}, "mix", 0, "", ""},
        ChoiceCase{"Help", {"--help"}, "", 0, "Usage: frobber [options] [command] [arguments]", ""},
        ChoiceCase{
            "ShortHelp", {"-h"}, "", 0, "Usage: frobber [options] [command] [arguments]", ""},
        ChoiceCase{
            "HelpAll", {"--help-all"}, "", 0, "Usage: frobber [options] [command] [arguments]", ""},
        ChoiceCase{"NoCommand", {}, "", 2, "", "frobber: no command given; see frobber --help\n"},
        ChoiceCase{"UnknownOption",
                   {"--bogus"},
                   "",
                   2,
                   "",
                   "frobber: Unknown option 'bogus'; see frobber --help\n"},
        ChoiceCase{"LowerCaseVIsNoVersion",
                   {"-v"},
                   "",
                   2,
                   "",
                   "frobber: Unknown option 'v'; see frobber --help\n"},
        ChoiceCase{"UnknownCommand",
                   {"stir", "a"},
                   "",
                   2,
                   "",
                   "frobber: unknown command 'stir'; see frobber --help\n"}),
    test_support::RowName);

TEST(ProgramHelp, ListsTheCommandsAndTheGeneralOptions) {
    Captured out;
    Captured err;
    Choose({QStringLiteral("--help")}, out, err);
    const std::string help = out.Text();
    EXPECT_NE(help.find("\nFrobs things.\n\n"
                        "Commands:\n"
                        "  mix A B     mixes A into B\n"
                        "  stop        stops\n"
                        "\n"
                        "frobber COMMAND --help describes a command's own options.\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("-V, --version"), std::string::npos) << help;
    EXPECT_NE(help.find("Shows the frobber's version."), std::string::npos) << help;
}

// --version prints "NAME VERSION" on stdout and ends the process with 0, as
// Qt does it; here stdout is sent to stderr, where the death test reads.
class Version : public ::testing::TestWithParam<const char*> {};

TEST_P(Version, PrintsNameAndVersionAndExitsZero) {
    QCoreApplication::setApplicationName(QStringLiteral("frobber"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    EXPECT_EXIT(
        {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            Captured out;
            Captured err;
            Choose({QString::fromLatin1(GetParam())}, out, err);
        },
        ::testing::ExitedWithCode(0), "^frobber 9\\.8\\.7\n$");
}

INSTANTIATE_TEST_SUITE_P(, Version, ::testing::Values("-V", "--version"), [](const auto& info) {
    return std::string(info.param[1] == '-' ? "Long" : "Short");
});

struct CommandCase {
    const char* name;
    QStringList arguments; // after "frobber mix"
    int exitCode;          // -1: the command is to run
    const char* out;       // the first line on out, or ""
    const char* err;       // all of err
};

class SecondPass : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SecondPass, LeavesTheCommandToRunOrAnswersItself) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("mixes A into B"));
    AddFrobberOptions(parser);
    parser.addOption({QStringLiteral("speed"), QStringLiteral("How fast."), QStringLiteral("N")});
    Captured out;
    Captured err;
    const auto answered = cmdline::ParseCommand(
        parser,
        QStringList{QStringLiteral("frobber"), QStringLiteral("mix")} + GetParam().arguments,
        QStringLiteral("frobber mix"), QLatin1String("A B"), out.File(), err.File());
    EXPECT_EQ(answered.value_or(-1), GetParam().exitCode);
    EXPECT_EQ(FirstLine(out.Text()), GetParam().out);
    EXPECT_EQ(err.Text(), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    , SecondPass,
    ::testing::Values(
        CommandCase{"Runs", {"--speed", "3", "a", "b"}, -1, "", ""},
        CommandCase{"Help", {"--help"}, 0, "Usage: frobber mix [options] A B", ""},
        CommandCase{"HelpAll", {"--help-all"}, 0, "Usage: frobber mix [options] A B", ""},
        CommandCase{"UnknownOption",
                    {"--bogus"},
                    2,
                    "",
                    "frobber mix: Unknown option 'bogus'; see frobber mix --help\n"},
        CommandCase{"MissingValue",
                    {"--speed"},
                    2,
                    "",
                    "frobber mix: Missing value after '--speed'; see frobber mix --help\n"}),
    test_support::RowName);

// A table of pointers to the commands lists them as a table of the
// commands does.
TEST(CommandList, TakesATableOfPointersAlike) {
    const FrobberCommand* const pointers[] = {&kFrobberCommands[0], &kFrobberCommands[1]};
    EXPECT_EQ(cmdline::CommandList(QStringLiteral("frobber"), cmdline::SummariesOf(pointers), 10),
              cmdline::CommandList(QStringLiteral("frobber"),
                                   cmdline::SummariesOf(kFrobberCommands), 10));
}

struct UsageLineCase {
    const char* name;
    const char* syntax;
    const char* usage;
};

class UsageLine : public ::testing::TestWithParam<UsageLineCase> {};

TEST_P(UsageLine, NamesTheCommandAndItsArguments) {
    EXPECT_EQ(cmdline::CommandUsage(QStringLiteral("frobber mix"), QLatin1String(GetParam().syntax))
                  .toStdString(),
              GetParam().usage);
}

INSTANTIATE_TEST_SUITE_P(
    , UsageLine,
    ::testing::Values(UsageLineCase{"WithArguments", "A B", "Usage: frobber mix [options] A B"},
                      UsageLineCase{"WithoutArguments", "", "Usage: frobber mix [options]"}),
    test_support::RowName);

TEST(BadUsage, CarriesASentenceAsAClause) {
    Captured err;
    const int code =
        cmdline::BadUsage(err.File(), QStringLiteral("frobber"),
                          cmdline::AsClause(QStringLiteral("config.ini /x does not exist.")));
    EXPECT_EQ(code, cmdline::kExitUsage);
    EXPECT_EQ(err.Text(), "frobber: config.ini /x does not exist; see frobber --help\n");
}

} // namespace
