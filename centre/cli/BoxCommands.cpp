#include "BoxCommands.h"

#include "ExitCodes.h"

namespace centre::cli {

void AddJsonOption(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        QStringLiteral("json"),
        QStringLiteral("Print only JSON on standard output, one object per line.")));
}

bool WantsJson(const CommandContext& context) {
    return context.parser.isSet(QStringLiteral("json"));
}

void AddQuietOption(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        {QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("Print no result line; problems are still said on standard error.")));
}

bool WantsQuiet(const CommandContext& context) {
    return context.parser.isSet(QStringLiteral("quiet"));
}

std::unique_ptr<settings::BoxSession> OpenBoxOrSay(const CommandContext& context) {
    settings::OpenResult opened = settings::BoxSession::Open();
    if (!opened.session) {
        context.Say(QStringLiteral("no model-66 box: %1").arg(opened.problem));
    }
    return std::move(opened.session);
}

int WithBox(const CommandContext& context,
            const std::function<int(settings::BoxSession& box)>& body) {
    const auto box = OpenBoxOrSay(context);
    return box ? body(*box) : kExitNoBox;
}

bool TakesNoArguments(const CommandContext& context) {
    if (context.arguments.isEmpty()) {
        return true;
    }
    context.Say(QStringLiteral("takes no arguments; see %1 --help").arg(context.who));
    return false;
}

} // namespace centre::cli
