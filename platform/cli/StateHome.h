#pragma once
// Where a program of the user keeps its state between runs, as the XDG base
// directories say: $XDG_STATE_HOME, or ~/.local/state when it is unset,
// empty or relative (a relative path is to be ignored). The program adds
// its own folder below it.

#include <QString>

namespace cmdline {

QString StateHome();

} // namespace cmdline
