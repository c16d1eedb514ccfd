#pragma once
// The updater's application object: shows the main window until it is
// closed, and the program ends with it.

#include <QCommandLineParser>

namespace updater::gui {

class CZendrelApp {
public:
    // Runs the window on the simulated loader (--simulate[=SETTINGS]) or the
    // system's HID devices, with config.ini from --config or where it is
    // found. Makes the QApplication from `argc` and `argv` once the options
    // have been checked and a display found (without one: a line that names
    // the command line, exit 1). Returns the process exit code.
    int InitInstance(int& argc, char** argv, const QCommandLineParser& parser);
};

} // namespace updater::gui
