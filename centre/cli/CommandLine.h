#pragma once
// tessivar's command line. Without a command it opens the window; a command
// runs without one, on a QCoreApplication, so that it needs no display.
// Which of the two is decided before any application object exists.

#include <QCoreApplication>
#include <QStringList>

namespace centre::cli {

// True when `arguments` ask for the window: no command, no --help or
// --version, and no option the window does not know. Anything else goes to
// RunCommandLine, which also reports bad usage.
bool WantsWindow(const QStringList& arguments);

// Runs the command named on `app`'s command line and returns the exit code.
int RunCommandLine(const QCoreApplication& app);

} // namespace centre::cli
