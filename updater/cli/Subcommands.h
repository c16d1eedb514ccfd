#pragma once
// The table of palvorn's subcommands.

#include "Subcommand.h"

#include <QStringView>
#include <span>

namespace updater::cli {

std::span<const Subcommand* const> Subcommands();

// The subcommand called `name`, or null.
const Subcommand* FindSubcommand(QStringView name);

} // namespace updater::cli
