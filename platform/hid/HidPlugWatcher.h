#pragma once
// Runs a HidPlugMonitor on a thread of its own and hands every event to a
// callback, on that thread. The callback must not block for long; a window
// forwards the event to its own thread (queued invocation) and returns.
// Destroying the watcher stops the thread and waits for it; after that the
// callback is never called again.

#include "HidPlugEvent.h"

#include <functional>
#include <thread>

namespace hid {

class HidPlugWatcher {
public:
    using Callback = std::function<void(const HidPlugEvent&)>;

    explicit HidPlugWatcher(Callback callback);
    ~HidPlugWatcher();
    HidPlugWatcher(const HidPlugWatcher&) = delete;
    HidPlugWatcher& operator=(const HidPlugWatcher&) = delete;

    // False when udev could not be reached; no event will ever arrive.
    bool IsWatching() const { return m_watching; }

private:
    Callback m_callback;
    int m_stopFd = -1; // eventfd that wakes the thread to stop
    bool m_watching = false;
    std::thread m_thread;
};

} // namespace hid
