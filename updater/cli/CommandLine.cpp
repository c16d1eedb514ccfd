#include "CommandLine.h"

#include "CommonOptions.h"
#include "SimulateOption.h"
#include "Subcommand.h"
#include "Subcommands.h"

#include "CommandDispatch.h"
#include "UsageText.h"

#include <QCommandLineParser>
#include <QString>
#include <cstdio>

namespace updater::cli {

namespace {

const QString kProgram = QStringLiteral("palvorn");

QString Description() {
    return QStringLiteral("Firmware updater for the model-66 box's microcontroller.\n\n"
                          "Without a command palvorn opens its window, on the real devices\n"
                          "or, with --simulate[=SETTINGS], on the simulated loader.\n\n") +
           cmdline::CommandList(kProgram, cmdline::SummariesOf(Subcommands()), 16);
}

// "palvorn flash": what the command's usage lines start with.
QString Who(const Subcommand& command) {
    return kProgram + QLatin1Char(' ') + QLatin1String(command.name);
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
    if (const auto answered = cmdline::ParseCommand(
            parser, arguments, Who(command), QLatin1String(command.syntax), stdout, stderr)) {
        return *answered;
    }
    if (const std::string problem = ConfigOptionProblem(parser); !problem.empty()) {
        return cmdline::BadUsage(stderr, Who(command),
                                 cmdline::AsClause(QString::fromStdString(problem)));
    }
    // The first positional argument is the command's name.
    const CommandContext context{parser, parser.positionalArguments().mid(1), stdout, stderr,
                                 nullptr};
    return command.run(context);
}

} // namespace

int BadUsage(std::FILE* err, const Subcommand& command, const std::string& problem) {
    return cmdline::BadUsage(err, Who(command), QString::fromStdString(problem));
}

int RunCommandLine(const QCoreApplication& app) {
    // --simulate's optional value is filled in before either pass.
    const QStringList arguments = WithOptionalValuesFilled(app.arguments());
    const cmdline::CommandChoice choice = cmdline::ChooseCommand(
        {kProgram, Description(), AddProgramOptions}, arguments,
        [](const QString& name) { return FindSubcommand(name) != nullptr; }, stdout, stderr);
    if (choice.name.isEmpty()) {
        return choice.exitCode;
    }
    return RunCommand(*FindSubcommand(choice.name), arguments);
}

} // namespace updater::cli
