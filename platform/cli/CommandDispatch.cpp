#include "CommandDispatch.h"

#include "GeneralOptions.h"
#include "UsageText.h"

namespace cmdline {

CommandChoice ChooseCommand(const ProgramSyntax& syntax, const QStringList& arguments,
                            const std::function<bool(const QString&)>& isCommand, std::FILE* out,
                            std::FILE* err) {
    QCommandLineParser parser;
    parser.setApplicationDescription(syntax.description);
    syntax.addOptions(parser);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                 QStringLiteral("[command] [arguments]"));

    const bool parsed = parser.parse(arguments);
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        if (!isCommand(positional.first())) {
            return {{},
                    BadUsage(err, syntax.program,
                             QStringLiteral("unknown command '%1'").arg(positional.first()))};
        }
        return {positional.first()};
    }
    if (!parsed) {
        return {{}, BadUsage(err, syntax.program, ParserProblem(parser))};
    }
    if (VersionAsked(parser)) {
        parser.showVersion();
    }
    if (HelpAsked(parser)) {
        return {
            {},
            ShowHelp(
                out, parser,
                QStringLiteral("Usage: %1 [options] [command] [arguments]").arg(syntax.program))};
    }
    return {{}, BadUsage(err, syntax.program, QStringLiteral("no command given"))};
}

std::optional<int> ParseCommand(QCommandLineParser& parser, const QStringList& arguments,
                                const QString& who, QLatin1String syntax, std::FILE* out,
                                std::FILE* err) {
    if (!parser.parse(arguments)) {
        return BadUsage(err, who, ParserProblem(parser));
    }
    if (HelpAsked(parser)) {
        return ShowHelp(out, parser, CommandUsage(who, syntax));
    }
    if (VersionAsked(parser)) {
        parser.showVersion();
    }
    return std::nullopt;
}

} // namespace cmdline
