#pragma once
// What a command line returns to the shell, the same in both programs; a
// program documents any other code it uses.

namespace cmdline {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
// The command line cannot be run as given: nothing was done.
inline constexpr int kExitUsage = 2;

} // namespace cmdline
