#include "LoaderWait.h"

#include <condition_variable>
#include <mutex>

namespace updater::batch {

LoaderWaitResult WaitForLoaders(IspBus& bus, const LoaderFilter& filter,
                                std::optional<std::chrono::milliseconds> timeout) {
    std::mutex mutex;
    std::condition_variable plugged;
    bool arrived = false;
    auto watch = bus.WatchPlugs([&](const hid::HidPlugEvent& event) {
        if (event.kind == hid::HidPlugEvent::Kind::Added) {
            std::lock_guard lock(mutex);
            arrived = true;
            plugged.notify_all();
        }
    });
    const auto deadline =
        std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    LoaderWaitResult result;
    for (;;) {
        result.loaders = MatchingLoaders(IspLoaders(bus.EnumerateHid()), filter);
        if (!result.loaders.empty()) {
            result.outcome = WaitOutcome::Found;
            break;
        }
        if (!watch) {
            result.outcome = WaitOutcome::NoPlugNotices;
            break;
        }
        std::unique_lock lock(mutex);
        const auto ready = [&] { return arrived; };
        if (!timeout) {
            plugged.wait(lock, ready);
        } else if (!plugged.wait_until(lock, deadline, ready)) {
            result.outcome = WaitOutcome::TimedOut;
            break;
        }
        arrived = false;
    }
    // The watch goes before the mutex and the condition it signals.
    watch.reset();
    return result;
}

} // namespace updater::batch
