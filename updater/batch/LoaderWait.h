#pragma once
// Waiting for a loader to be plugged in (--wait): the bus's plug notices
// wake the wait, which otherwise sleeps; nothing polls.

#include "IspBus.h"
#include "LoaderChoice.h"

#include <chrono>
#include <optional>
#include <vector>

namespace updater::batch {

enum class WaitOutcome {
    Found,         // at least one matching loader is present
    TimedOut,      // none came within the time given
    NoPlugNotices, // none is present and the bus cannot say when one comes
};

struct LoaderWaitResult {
    WaitOutcome outcome = WaitOutcome::TimedOut;
    std::vector<hid::HidInterface> loaders; // the matching ISP loaders present
};

// Returns at once when a loader matching `filter` is present; otherwise
// waits for plug notices until one is, or until `timeout` has passed
// (forever without one). The notices are watched before the first look, so
// a loader plugged in meanwhile is not missed.
LoaderWaitResult WaitForLoaders(IspBus& bus, const LoaderFilter& filter,
                                std::optional<std::chrono::milliseconds> timeout);

} // namespace updater::batch
