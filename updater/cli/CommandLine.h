#pragma once
// palvorn's command line: finds the subcommand, lets it add its arguments,
// processes the command line with Qt's parser (which also answers --help and
// --version) and runs the subcommand.

#include <QCoreApplication>

namespace updater::cli {

// Runs the subcommand named on `app`'s command line and returns the exit
// code: 0 done, 1 failed, 2 bad usage (one line on stderr naming the
// program and the command), others where a command documents them.
int RunCommandLine(const QCoreApplication& app);

} // namespace updater::cli
