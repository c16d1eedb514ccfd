#pragma once
// Runs jobs at the same time, each on a thread of its own.

#include "UnitJob.h"

#include <memory>
#include <vector>

namespace updater::batch {

// Runs every job on its own thread and waits for all of them; the results
// come in the jobs' order.
std::vector<UnitResult> RunInParallel(const std::vector<std::unique_ptr<UnitJob>>& jobs);

} // namespace updater::batch
