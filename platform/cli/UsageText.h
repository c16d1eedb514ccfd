#pragma once
// The texts a command line shows about itself: the one line of bad usage,
// the help with its usage line, and the rows of the list of commands.

#include <QCommandLineParser>
#include <QLatin1String>
#include <QString>

#include <cstdio>
#include <type_traits>
#include <vector>

namespace cmdline {

// "WHO: PROBLEM; see WHO --help" as one line on `err`, where WHO is the
// program and, if any, the command ("palvorn flash"); returns kExitUsage.
int BadUsage(std::FILE* err, const QString& who, const QString& problem);

// A sentence as a clause that BadUsage can carry: without its full stop.
QString AsClause(QString sentence);

// What `parser` found wrong with the command line, as a clause.
QString ParserProblem(const QCommandLineParser& parser);

// "Usage: WHO [options] SYNTAX"; without SYNTAX when it is empty.
QString CommandUsage(const QString& who, QLatin1String syntax);

// Qt's help text of `parser` on `out`, with `usage` as its first line:
// Qt's own names the program by the file it was started from. Returns
// kExitDone.
int ShowHelp(std::FILE* out, const QCommandLineParser& parser, const QString& usage);

// What the list of commands shows of one command.
struct CommandSummary {
    QLatin1String name;    // as typed: "flash"
    QLatin1String syntax;  // its arguments: "FILE [options]"
    QLatin1String summary; // one line
};

// What the list shows of each command of a program's table, in its order.
// An entry of `table`, or what it points to, has the C strings name, syntax
// and summary.
template <class Table> std::vector<CommandSummary> SummariesOf(const Table& table) {
    std::vector<CommandSummary> summaries;
    for (const auto& entry : table) {
        const auto& command = [&]() -> const auto& {
            if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(entry)>>) {
                return *entry;
            } else {
                return entry;
            }
        }
        ();
        summaries.push_back({QLatin1String(command.name), QLatin1String(command.syntax),
                             QLatin1String(command.summary)});
    }
    return summaries;
}

// The list of commands in a program's help: "Commands:", a row each
// ("  NAME SYNTAX  SUMMARY", name and syntax padded to `width` so that the
// summaries line up), and where each command's own options are told. Ends
// without a line break.
QString CommandList(const QString& program, const std::vector<CommandSummary>& commands,
                    qsizetype width);

} // namespace cmdline
