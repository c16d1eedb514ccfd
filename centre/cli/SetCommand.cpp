// tessivar set KEY=VALUE...: every value checked first, then the same
// writes, in the same order, as changing the rows on the pages and pressing
// "Apply", page after page in the order their keys are named.

#include "BoxCommands.h"
#include "ExitCodes.h"

namespace centre::cli {

void AddSetArguments(QCommandLineParser& parser) {
    parser.addPositionalArgument(
        QStringLiteral("KEY=VALUE"),
        QStringLiteral("A key and its value: the page's text (case and surrounding blanks "
                       "forgiven) or its code; see tessivar --help for the keys. The pages "
                       "are applied in the order their first keys are named."),
        QStringLiteral("KEY=VALUE..."));
}

int RunSet(const CommandContext& context) {
    if (context.arguments.isEmpty()) {
        context.Say(QStringLiteral("expects KEY=VALUE; see %1 --help").arg(context.who));
        return kExitUsage;
    }
    std::vector<settings::Assignment> assignments;
    for (const QString& argument : context.arguments) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            context.Say(
                QStringLiteral("'%1' is not KEY=VALUE; see %2 --help").arg(argument, context.who));
            return kExitUsage;
        }
        assignments.push_back(
            {argument.left(equals).trimmed().toStdString(), argument.mid(equals + 1)});
    }
    const auto box = OpenBoxOrSay(context);
    if (!box) {
        return kExitNoBox;
    }
    const settings::ApplyOutcome outcome = box->Apply(assignments);
    for (const settings::Problem& problem : outcome.problems) {
        context.Say(problem.message);
    }
    if (!outcome.problems.empty()) {
        context.Say(QStringLiteral("nothing was written"));
        return kExitUsage;
    }
    for (const QString& read : outcome.failedReads) {
        context.Say(QStringLiteral("the box did not answer the %1; nothing was written").arg(read));
    }
    for (const QString& write : outcome.refusedWrites) {
        context.Say(QStringLiteral("the box refused the %1").arg(write));
    }
    return outcome.Done() ? kExitDone : kExitFailed;
}

} // namespace centre::cli
