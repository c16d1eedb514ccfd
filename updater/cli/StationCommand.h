#pragma once
// palvorn station FILE [--log PATH]: the production line's station (see
// Station.h) behind the command line.

#include "Subcommand.h"

namespace updater::cli {

extern const Subcommand kStationCommand;

} // namespace updater::cli
