#pragma once
// palvorn verify FILE: connects to an ISP loader, asks the chip for the
// checksum of the image's area and compares it with the image's; nothing is
// erased or written.

#include "Subcommand.h"

namespace updater::cli {

extern const Subcommand kVerifyCommand;

} // namespace updater::cli
