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
    QString text = QStringLiteral("Firmware updater for the model-66 box's microcontroller.\n\n"
                                  "Without a command palvorn opens its window. Commands:\n");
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

} // namespace

int RunCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    AddGeneralArguments(parser);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                 QStringLiteral("[command] [arguments]"));

    // A first look, only to find the command: its own options are not known
    // yet, so errors are left to the full pass below.
    const QStringList arguments = WithOptionalValuesFilled(app.arguments());
    parser.parse(arguments);
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        parser.process(arguments); // answers --help, --version and bad options
        parser.showHelp(1);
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
        QString problem = parser.errorText();
        if (problem.endsWith('.')) {
            problem.chop(1);
        }
        std::fprintf(stderr, "palvorn %s: %s; see palvorn %s --help\n", command->name,
                     qPrintable(problem), command->name);
        return kExitUsage;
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
