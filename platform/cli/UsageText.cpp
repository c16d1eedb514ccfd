/*
 * Builds the texts a command line shows about itself and prints two of them, bad usage and help,
 * to a stream the caller picks. Both printers flush and return an exit status, so a caller can
 * pass their result straight on. The other functions only build strings.
 */
#include "UsageText.h"

#include "ExitStatus.h"

namespace cmdline {

int BadUsage(std::FILE* err, const QString& who, const QString& problem) {
    std::fprintf(err, "%s: %s; see %s --help\n", qPrintable(who), qPrintable(problem),
                 qPrintable(who));
    std::fflush(err);
    return kExitUsage;
}

QString AsClause(QString sentence) {
    if (sentence.endsWith(QLatin1Char('.'))) {
        sentence.chop(1);
    }
    return sentence;
}

QString ParserProblem(const QCommandLineParser& parser) {
    return AsClause(parser.errorText());
}

QString CommandUsage(const QString& who, QLatin1String syntax) {
    QString usage = QStringLiteral("Usage: %1 [options]").arg(who);
    if (!syntax.isEmpty()) {
        usage += QLatin1Char(' ') + syntax;
    }
    return usage;
}

int ShowHelp(std::FILE* out, const QCommandLineParser& parser, const QString& usage) {
    const QString text = parser.helpText();
    // The text is cut at its first line break, which stays in and ends `usage`.
    std::fputs(qPrintable(usage + text.mid(text.indexOf(QLatin1Char('\n')))), out);
    std::fflush(out);
    return kExitDone;
}

QString CommandList(const QString& program, const std::vector<CommandSummary>& commands,
                    qsizetype width) {
    QString text = QStringLiteral("Commands:\n");
    for (const CommandSummary& command : commands) {
        const QString usage = QStringLiteral("%1 %2").arg(command.name, command.syntax);
        // leftJustified pads but never cuts, so a usage longer than `width` pushes its own summary
        // to the right.
        text += QStringLiteral("  %1  %2\n").arg(usage.leftJustified(width), command.summary);
    }
    return text +
           QStringLiteral("\n%1 COMMAND --help describes a command's own options.").arg(program);
}

} // namespace cmdline
