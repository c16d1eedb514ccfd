#pragma once
// Whether palvorn's command line asks for the window: no command, neither
// --help nor --version, and no options but the window's own (--simulate,
// --config). Decided before any application object exists, so that only the
// window's path makes a QApplication. Anything else is left to the command
// line's front end, which also reports bad options.

#include <QCommandLineParser>
#include <QStringList>

namespace updater::gui {

// Gives `parser` the window's options and parses `arguments` with it; true
// when they ask for the window (the parser then holds the options' values).
bool ParseWindowCommandLine(QCommandLineParser& parser, const QStringList& arguments);

} // namespace updater::gui
