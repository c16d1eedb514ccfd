#pragma once
// The two passes over PROGRAM [options] COMMAND [arguments]. The first finds
// the command (its own options are not known yet); the second parses the
// whole line again with the command's options added. Qt's parser does the
// parsing; --version prints and ends the process the way Qt does it.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

namespace cmdline {

// What a program's command line is without a command.
struct ProgramSyntax {
    QString program;     // how messages and the usage line name it: "palvorn"
    QString description; // what --help shows below the usage line
    // Adds the options understood before a command, --help and --version
    // among them (AddGeneralOptions).
    std::function<void(QCommandLineParser&)> addOptions;
};

// The command named on the command line; when there is none to run, the
// exit code of what was done instead.
struct CommandChoice {
    QString name; // empty when no command is to run
    int exitCode = 0;
};

// The first pass. With a command that `isCommand` knows, returns its name;
// errors of the line are then left to ParseCommand. Without a command it
// answers --version and --help (on `out`) and reports anything else as bad
// usage (on `err`): an unknown option, no command, an unknown command.
CommandChoice ChooseCommand(const ProgramSyntax& syntax, const QStringList& arguments,
                            const std::function<bool(const QString&)>& isCommand, std::FILE* out,
                            std::FILE* err);

// The second pass: parses `arguments` with `parser`, which holds the
// command's description, options and arguments. `who` is the program and
// the command ("palvorn flash"), `syntax` what follows them in the usage
// line. Returns the exit code when the line was answered here (bad usage on
// `err`, --help on `out`); nothing when the command is to run.
std::optional<int> ParseCommand(QCommandLineParser& parser, const QStringList& arguments,
                                const QString& who, QLatin1String syntax, std::FILE* out,
                                std::FILE* err);

} // namespace cmdline
