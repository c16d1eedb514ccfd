#include "CommandLine.h"

#include "CommonOptions.h"
#include "SimulateOption.h"
#include "Subcommand.h"
#include "Subcommands.h"

#include <QCommandLineParser>
#include <QString>
#include <cstdio>

namespace updater::cli {

namespace {

QString Description() {
    QString text =
        QStringLiteral("Firmware updater for the model-66 box's microcontroller.\n\n"
                       "Without a command palvorn opens its window, on the real devices\n"
                       "or, with --simulate[=SETTINGS], on the simulated loader.\n\n"
                       "Commands:\n");
    for (const Subcommand* command : Subcommands()) {
        const QString usage = QStringLiteral("%1 %2").arg(QLatin1String(command->name),
                                                          QLatin1String(command->syntax));
        text += QStringLiteral("  %1  %2\n")
                    .arg(usage.leftJustified(16), QLatin1String(command->summary));
    }
    text += QStringLiteral("\npalvorn COMMAND --help describes a command's own options.");
    return text;
}

// One line on stderr for a command line that cannot be run as given.
int UsageLine(const QString& who, QString problem) {
    if (problem.endsWith('.')) {
        problem.chop(1);
    }
    std::fprintf(stderr, "%s: %s; see %s --help\n", qPrintable(who), qPrintable(problem),
                 qPrintable(who));
    return kExitUsage;
}

// Qt's help text with `usage` as its first line, which names the program
// as palvorn however it was started.
int ShowHelp(const QCommandLineParser& parser, const QString& usage) {
    const QString text = parser.helpText();
    std::fputs(qPrintable(usage + text.mid(text.indexOf(QLatin1Char('\n')))), stdout);
    return 0;
}

// "Usage: palvorn flash [options] FILE".
QString CommandUsage(const Subcommand& command) {
    QString usage = QStringLiteral("Usage: palvorn %1 [options]").arg(QLatin1String(command.name));
    if (*command.syntax != '\0') {
        usage += QLatin1Char(' ') + QLatin1String(command.syntax);
    }
    return usage;
}

int RunCommand(const Subcommand& command, const QStringList& arguments) {
    QCommandLineParser parser;
    QString description = QLatin1String(command.summary);
    if (*command.details != '\0') {
        description += QStringLiteral("\n\n") + QLatin1String(command.details);
    }
    parser.setApplicationDescription(description);
    AddCommonOptions(parser);
    if (command.addArguments != nullptr) {
        command.addArguments(parser);
    }
    if (!parser.parse(arguments)) {
        return UsageLine(QStringLiteral("palvorn ") + QLatin1String(command.name),
                         parser.errorText());
    }
    if (HelpAsked(parser)) {
        return ShowHelp(parser, CommandUsage(command));
    }
    if (VersionAsked(parser)) {
        parser.showVersion();
    }
    if (const std::string problem = ConfigOptionProblem(parser); !problem.empty()) {
        return UsageLine(QStringLiteral("palvorn ") + QLatin1String(command.name),
                         QString::fromStdString(problem));
    }
    // The first positional argument is the command's name.
    const CommandContext context{parser, parser.positionalArguments().mid(1), stdout, stderr,
                                 nullptr};
    return command.run(context);
}

} // namespace

int BadUsage(std::FILE* err, const Subcommand& command, const std::string& problem) {
    std::fprintf(err, "palvorn %s: %s; see palvorn %s --help\n", command.name, problem.c_str(),
                 command.name);
    return kExitUsage;
}

int RunCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(Description());
    AddProgramOptions(parser);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                 QStringLiteral("[command] [arguments]"));

    // A first look, only to find the command: its own options are not known
    // yet, so with a command errors are left to the command's own pass.
    const QStringList arguments = WithOptionalValuesFilled(app.arguments());
    const bool parsed = parser.parse(arguments);
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        if (!parsed) {
            return UsageLine(QStringLiteral("palvorn"), parser.errorText());
        }
        if (VersionAsked(parser)) {
            parser.showVersion();
        }
        if (HelpAsked(parser)) {
            return ShowHelp(parser,
                            QStringLiteral("Usage: palvorn [options] [command] [arguments]"));
        }
        return UsageLine(QStringLiteral("palvorn"), QStringLiteral("no command given"));
    }

    const Subcommand* command = FindSubcommand(positional.first());
    if (command == nullptr) {
        return UsageLine(QStringLiteral("palvorn"),
                         QStringLiteral("unknown command '%1'").arg(positional.first()));
    }
    return RunCommand(*command, arguments);
}

} // namespace updater::cli
