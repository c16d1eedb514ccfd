#pragma once
// One tessivar command: its name, its usage, its own options and what runs it.

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace centre::cli {

// What a command gets to run: the parsed command line, the arguments after
// the command's name, and where results (out) and diagnostics (err) go.
struct CommandContext {
    const QCommandLineParser& parser;
    QStringList arguments;
    std::FILE* out;
    std::FILE* err;
    QString who; // "tessivar get": what the command's diagnostics start with

    // One diagnostic line on `err`: "tessivar get: <text>".
    void Say(const QString& text) const;
    // One result line on `out`, flushed at once (a pipe reads it now).
    void Print(const QString& line) const;
};

struct Command {
    const char* name;
    const char* syntax;  // what follows the name, for the help
    const char* summary; // one line
    // Adds the command's own options and arguments to the parser; may be null.
    void (*addArguments)(QCommandLineParser& parser);
    int (*run)(const CommandContext& context);
};

} // namespace centre::cli
