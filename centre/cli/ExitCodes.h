#pragma once
// What tessivar's commands return to the shell.

namespace centre::cli {

inline constexpr int kExitDone = 0;
// The box refused or failed what the command needs, or a file could not be
// read or written.
inline constexpr int kExitFailed = 1;
// The command line cannot be run as given: nothing was sent to the box.
inline constexpr int kExitUsage = 2;
// No model-66 box answers (none attached, or a box of another model): a
// script can wait and try again, where 1 means the box itself said no.
inline constexpr int kExitNoBox = 3;

} // namespace centre::cli
