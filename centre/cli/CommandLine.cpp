#include "CommandLine.h"

#include "Command.h"
#include "Commands.h"
#include "ExitCodes.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>

namespace centre::cli {

namespace {

const QString kProgram = QStringLiteral("tessivar");

QString Description() {
    QString text =
        QStringLiteral("Control centre for the Tolvik model 66 converter box.\n\n"
                       "Without a command tessivar opens its window. A command talks to the box\n"
                       "without a window and needs no display.\n");
    const auto commands = Commands();
    if (!commands.empty()) {
        text += QStringLiteral("\nCommands:\n");
        for (const Command& command : commands) {
            const QString usage = QStringLiteral("%1 %2").arg(QLatin1String(command.name),
                                                              QLatin1String(command.syntax));
            text += QStringLiteral("  %1  %2\n")
                        .arg(usage.leftJustified(22), QLatin1String(command.summary));
        }
        text += QStringLiteral("\ntessivar COMMAND --help describes a command's own options.\n");
    }
    text += CommandsEpilogue();
    text +=
        QStringLiteral("\nThe box is reached through libTRELDA. With the simulated box that comes\n"
                       "with this program, TRELDA_SIM_STATE=PATH keeps the box in an INI file and\n"
                       "TRELDA_SIM_LOG=PATH logs every SDK call.");
    return text;
}

// -V is the version, as with the other tools of the field; -v is left to
// "verbose".
QCommandLineOption VersionOption() {
    return QCommandLineOption({QStringLiteral("V"), QStringLiteral("version")},
                              QStringLiteral("Displays version information."));
}

void AddGeneralOptions(QCommandLineParser& parser) {
    parser.addHelpOption();
    parser.addOption(VersionOption());
}

// One line on stderr for a command line that cannot be run as given.
int BadUsage(const QString& who, QString problem) {
    if (problem.endsWith(QLatin1Char('.'))) {
        problem.chop(1);
    }
    std::fprintf(stderr, "%s: %s; see %s --help\n", qPrintable(who), qPrintable(problem),
                 qPrintable(who));
    return kExitUsage;
}

// Qt's help text with `usage` as its first line, which names the program
// as tessivar however it was started.
int ShowHelp(const QCommandLineParser& parser, const QString& usage) {
    const QString text = parser.helpText();
    std::fputs(qPrintable(usage + text.mid(text.indexOf(QLatin1Char('\n')))), stdout);
    return kExitDone;
}

} // namespace

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

bool WantsWindow(const QStringList& arguments) {
    QCommandLineParser parser;
    AddGeneralOptions(parser);
    if (!parser.parse(arguments)) {
        return false;
    }
    return parser.positionalArguments().isEmpty() && parser.optionNames().isEmpty();
}

int RunCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(Description());
    AddGeneralOptions(parser);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                 QStringLiteral("[command] [arguments]"));

    // A first look, only to find the command: its own options are not known
    // yet, so with a command, errors are left to the full pass below.
    const QStringList arguments = app.arguments();
    const bool parsed = parser.parse(arguments);
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        if (!parsed) {
            return BadUsage(kProgram, parser.errorText());
        }
        if (parser.isSet(QStringLiteral("version"))) {
            parser.showVersion();
        }
        if (!parser.isSet(QStringLiteral("help"))) {
            return BadUsage(kProgram, QStringLiteral("no command given"));
        }
        return ShowHelp(parser, QStringLiteral("Usage: tessivar [options] [command] [arguments]"));
    }

    const Command* command = FindCommand(positional.first());
    if (command == nullptr) {
        return BadUsage(kProgram, QStringLiteral("unknown command '%1'").arg(positional.first()));
    }

    QCommandLineParser commandParser;
    commandParser.setApplicationDescription(QLatin1String(command->summary));
    AddGeneralOptions(commandParser);
    if (command->addArguments != nullptr) {
        command->addArguments(commandParser);
    }
    const QString who = kProgram + QLatin1Char(' ') + QLatin1String(command->name);
    if (!commandParser.parse(arguments)) {
        return BadUsage(who, commandParser.errorText());
    }
    if (commandParser.isSet(QStringLiteral("help"))) {
        QString usage = QStringLiteral("Usage: %1 [options]").arg(who);
        if (*command->syntax != '\0') {
            usage += QLatin1Char(' ') + QLatin1String(command->syntax);
        }
        return ShowHelp(commandParser, usage);
    }
    if (commandParser.isSet(QStringLiteral("version"))) {
        commandParser.showVersion();
    }
    // The first positional argument is the command's name.
    const CommandContext context{commandParser, commandParser.positionalArguments().mid(1), stdout,
                                 stderr, who};
    return command->run(context);
}

} // namespace centre::cli
