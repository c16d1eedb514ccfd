#pragma once
// What palvorn flash and palvorn verify share: load the image, find the
// loaders the options choose (waiting for one with --wait), lock them, run
// one job per loader (each on its own thread), show progress, print the
// results and the summary, and name the simulated faults that never fired.
//
// Exit 0 when every loader passed, 1 when one failed or none was found, 2 on
// bad usage (also: several loaders and none chosen), 3 when --wait ran out.

#include "Subcommand.h"
#include "UnitJob.h"

#include <QString>
#include <optional>

namespace updater::cli {

struct UnitRun {
    batch::UnitTask task = batch::UnitTask::Flash;
    bool all = false;                  // flash --all
    std::optional<bool> storeChecksum; // --save-checksum / --no-save-checksum
    QString dumpPath;                  // --dump-flash (simulated, one loader)
};

int RunUnitCommand(const CommandContext& context, const Subcommand& command, const UnitRun& run);

} // namespace updater::cli
