#pragma once
// Watches the hidraw subsystem through a libudev monitor and turns its
// add/remove notices into HidPlugEvents.
//
// The monitor is pollable: Fd() becomes readable when an event waits, and
// TakeEvent() returns it without blocking. A Qt window hangs Fd() on a
// QSocketNotifier; HidPlugWatcher runs it on a thread for everyone else.
// One thread at a time uses a monitor.

#include "HidPlugEvent.h"

#include <optional>

struct udev;
struct udev_monitor;

namespace hid {

class HidPlugMonitor {
public:
    HidPlugMonitor();
    ~HidPlugMonitor();
    HidPlugMonitor(const HidPlugMonitor&) = delete;
    HidPlugMonitor& operator=(const HidPlugMonitor&) = delete;

    // False when udev could not be reached (no /run/udev, a container);
    // the monitor then never reports anything and Fd() is -1.
    bool IsValid() const { return m_monitor != nullptr; }

    int Fd() const;

    // The next waiting event, or nothing when none waits. Notices other than
    // add and remove, and those without a device node, are skipped.
    std::optional<HidPlugEvent> TakeEvent();

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

} // namespace hid
