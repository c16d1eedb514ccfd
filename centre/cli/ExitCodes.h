#pragma once
// What tessivar's commands return to the shell.

namespace centre::cli {

inline constexpr int kExitDone = 0;
// No model-66 box, or the box refused or failed what the command needs.
inline constexpr int kExitFailed = 1;
// The command line cannot be run as given: nothing was sent to the box.
inline constexpr int kExitUsage = 2;

} // namespace centre::cli
