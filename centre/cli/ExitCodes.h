#pragma once
// What tessivar's commands return to the shell.

#include "ExitStatus.h"

namespace centre::cli {

using cmdline::kExitDone;
// The box refused or failed what the command needs, or a file could not be
// read or written.
using cmdline::kExitFailed;
// The command line cannot be run as given: nothing was sent to the box.
using cmdline::kExitUsage;
// No model-66 box answers (none attached, or a box of another model): a
// script can wait and try again, where 1 means the box itself said no.
inline constexpr int kExitNoBox = 3;

} // namespace centre::cli
