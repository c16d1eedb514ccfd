#pragma once
// palvorn list: the device node of every ISP loader present, one a line;
// none is a valid answer (exit 0).

#include "Subcommand.h"

namespace updater::cli {

extern const Subcommand kListCommand;

} // namespace updater::cli
