#pragma once
// The simulated loaders' faults that never fired, named on stderr at the end
// of a run, so that a schedule aimed past the end of the run is not mistaken
// for a loader that coped.

#include "SimIspBus.h"
#include "SimLoaderSettings.h"

#include <cstdio>
#include <string>

namespace updater::cli {

// One line per loader with faults left: "WHO: simulated faults that never
// fired[ on NODE]: FAULT, ...".
void ReportFaultsNotFired(const sim::SimIspBus& bus, const std::string& who, std::FILE* err);

} // namespace updater::cli
