#pragma once
// Whether a window can be opened here, decided before any application
// object exists: Qt aborts the process when its platform finds no display,
// so a program that would open a window on a host without one (a server, an
// ssh session, cron) says so itself and exits.
//
// The platform is the one Qt would take: QT_QPA_PLATFORM when set (a list
// separated by ';' is tried in order), otherwise X11 or Wayland. X11 (xcb)
// needs DISPLAY, Wayland needs WAYLAND_DISPLAY; any other platform
// (offscreen, minimal, eglfs, linuxfb, vnc, ...) is taken to need no display
// server and is left to Qt.

#include <functional>
#include <optional>
#include <string>

namespace ui {

// An environment variable's value; nullptr or "" when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Why there is no display for a window ("DISPLAY and WAYLAND_DISPLAY are
// not set", "QT_QPA_PLATFORM is xcb and DISPLAY is not set"), or nullopt
// when a window can be opened.
std::optional<std::string> MissingDisplay(const EnvironmentLookup& environment);

// The same for this process's environment.
std::optional<std::string> MissingDisplay();

} // namespace ui
