#include "CommandLine.h"

#include "Command.h"
#include "Commands.h"

#include "CommandDispatch.h"
#include "GeneralOptions.h"
#include "UsageText.h"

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
    if (const auto commands = cmdline::SummariesOf(Commands()); !commands.empty()) {
        text +=
            QLatin1Char('\n') + cmdline::CommandList(kProgram, commands, 22) + QLatin1Char('\n');
    }
    text += CommandsEpilogue();
    text +=
        QStringLiteral("\nThe box is reached through libTRELDA. With the simulated box that comes\n"
                       "with this program, TRELDA_SIM_STATE=PATH keeps the box in an INI file and\n"
                       "TRELDA_SIM_LOG=PATH logs every SDK call.");
    return text;
}

void AddGeneralOptions(QCommandLineParser& parser) {
    cmdline::AddGeneralOptions(parser, QStringLiteral("Displays version information."));
}

} // namespace

bool WantsWindow(const QStringList& arguments) {
    QCommandLineParser parser;
    AddGeneralOptions(parser);
    if (!parser.parse(arguments)) {
        return false;
    }
    return parser.positionalArguments().isEmpty() && parser.optionNames().isEmpty();
}

int RunCommandLine(const QCoreApplication& app) {
    const QStringList arguments = app.arguments();
    const cmdline::CommandChoice choice = cmdline::ChooseCommand(
        {kProgram, Description(), AddGeneralOptions}, arguments,
        [](const QString& name) { return FindCommand(name) != nullptr; }, stdout, stderr);
    if (choice.name.isEmpty()) {
        return choice.exitCode;
    }
    const Command& command = *FindCommand(choice.name);

    QCommandLineParser parser;
    parser.setApplicationDescription(QLatin1String(command.summary));
    AddGeneralOptions(parser);
    if (command.addArguments != nullptr) {
        command.addArguments(parser);
    }
    const QString who = kProgram + QLatin1Char(' ') + QLatin1String(command.name);
    if (const auto answered = cmdline::ParseCommand(
            parser, arguments, who, QLatin1String(command.syntax), stdout, stderr)) {
        return *answered;
    }
    // The first positional argument is the command's name.
    const CommandContext context{parser, parser.positionalArguments().mid(1), stdout, stderr, who};
    return command.run(context);
}

} // namespace centre::cli
