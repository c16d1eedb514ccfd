#pragma once
// palvorn flash FILE: connects to the ISP loader, checks that the image fits,
// writes it and verifies it as the window's Start does. Shows progress on
// stderr, ends stdout with "PASS" or "Fail". Exit 0 on PASS, 1 on Fail, 2 on
// bad usage.

#include "Subcommand.h"

namespace updater::cli {

extern const Subcommand kFlashCommand;

} // namespace updater::cli
