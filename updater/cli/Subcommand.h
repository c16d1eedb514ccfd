#pragma once
// One subcommand of palvorn: its name, what --help says about it, the
// arguments and options it adds to the parser, and what it runs.

#include "ExitStatus.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

namespace updater {
class IspClock;
} // namespace updater

namespace updater::cli {

// What a subcommand returns: done, failed, or a command line that cannot be
// run as given.
using cmdline::kExitDone;
using cmdline::kExitFailed;
using cmdline::kExitUsage;

// What a subcommand runs with once the command line has been processed.
struct CommandContext {
    const QCommandLineParser& parser; // common options and the subcommand's own
    QStringList arguments;            // positional arguments after the subcommand's name
    std::FILE* out;                   // results
    std::FILE* err;                   // progress and error texts
    // The time the loaders' links run on; null for the steady clock. A
    // simulated run on a manual clock takes no real time.
    IspClock* clock = nullptr;
};

struct Subcommand {
    const char* name;    // as typed: "inspect"
    const char* syntax;  // its arguments for the usage line: "FILE"
    const char* summary; // one line in the list of commands of palvorn --help
    const char* details; // what palvorn COMMAND --help adds below the summary
    // Adds the subcommand's positional arguments and options (may be null).
    void (*addArguments)(QCommandLineParser& parser);
    // Runs it; the result is the process exit code.
    int (*run)(const CommandContext& context);
};

// Prints "palvorn COMMAND: PROBLEM; see palvorn COMMAND --help" on `err` and
// returns kExitUsage.
int BadUsage(std::FILE* err, const Subcommand& command, const std::string& problem);

} // namespace updater::cli
