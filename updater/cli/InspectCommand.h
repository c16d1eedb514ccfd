#pragma once
// palvorn inspect FILE: loads FILE as the window's Open File does and prints
// start=0x%08X size=%u checksum=0x%04X, or the error on stderr (exit 1).

#include "Subcommand.h"

namespace updater::cli {

extern const Subcommand kInspectCommand;

} // namespace updater::cli
