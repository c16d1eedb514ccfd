#pragma once
// The application object: makes the main window, runs it until it closes,
// and the program ends with it.

namespace centre {

class CCentreApp {
public:
    // Runs the control centre; returns the process exit code.
    int InitInstance();
};

} // namespace centre
