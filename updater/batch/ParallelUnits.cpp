#include "ParallelUnits.h"

#include <thread>

namespace updater::batch {

std::vector<UnitResult> RunInParallel(const std::vector<std::unique_ptr<UnitJob>>& jobs) {
    std::vector<UnitResult> results(jobs.size());
    {
        std::vector<std::jthread> threads;
        threads.reserve(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            threads.emplace_back([&, i] { results[i] = jobs[i]->Run(); });
        }
    }
    return results;
}

} // namespace updater::batch
