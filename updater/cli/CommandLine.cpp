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
                       "or, with --simulate[=SETTINGS], on the simulated loader.\n"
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

void AddGeneralArguments(QCommandLineParser& parser) {
    parser.setApplicationDescription(Description());
    parser.addHelpOption();
    parser.addVersionOption();
    AddCommonOptions(parser);
}

// One line on stderr for a command line that cannot be run as given.
int BadUsage(const QString& who, QString problem) {
    if (problem.endsWith('.')) {
        problem.chop(1);
    }
    std::fprintf(stderr, "%s: %s; see %s --help\n", qPrintable(who), qPrintable(problem),
                 qPrintable(who));
    return kExitUsage;
}

} // namespace

int RunCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    AddGeneralArguments(parser);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                 QStringLiteral("[command] [arguments]"));

    // A first look, only to find the command: its own options are not known
    // yet, so with a command errors are left to the full pass below.
    const QStringList arguments = WithOptionalValuesFilled(app.arguments());
    const bool parsed = parser.parse(arguments);
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        if (!parsed) {
            return BadUsage(QStringLiteral("palvorn"), parser.errorText());
        }
        if (parser.isSet(QStringLiteral("version"))) {
            parser.showVersion();
        }
        parser.showHelp(parser.isSet(QStringLiteral("help")) ? 0 : kExitUsage);
    }

    const Subcommand* command = FindSubcommand(positional.first());
    if (command == nullptr) {
        std::fprintf(stderr, "palvorn: unknown command '%s'; see palvorn --help\n",
                     qPrintable(positional.first()));
        return kExitUsage;
    }

    parser.clearPositionalArguments();
    parser.addPositionalArgument(QLatin1String(command->name), QLatin1String(command->summary));
    if (command->addArguments != nullptr) {
        command->addArguments(parser);
    }
    if (!parser.parse(arguments)) {
        return BadUsage(QStringLiteral("palvorn ") + QLatin1String(command->name),
                        parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion();
    }

    const CommandContext context{parser, parser.positionalArguments().mid(1), stdout, stderr};
    return command->run(context);
}

} // namespace updater::cli
