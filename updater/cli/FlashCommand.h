#pragma once
// palvorn flash FILE: connects to an ISP loader (or, with --all, to every
// one present at the same time), checks that the image fits, writes it and
// verifies it as the window's Start does.

#include "Subcommand.h"

namespace updater::cli {

extern const Subcommand kFlashCommand;

} // namespace updater::cli
