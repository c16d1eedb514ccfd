/*
 * Subscribes to udev's notices about hidraw nodes and hands them out one at a time as
 * HidPlugEvents. The constructor sets m_monitor only when the filter and receiving are both in
 * place, so Fd and TakeEvent need no other check than null.
 */
#include "HidPlugMonitor.h"

#include <libudev.h>

#include <cstring>

namespace hid {

HidPlugMonitor::HidPlugMonitor() {
    m_udev = udev_new();
    if (m_udev == nullptr) {
        return;
    }
    // The "udev" source sends its notices after udev has processed the device, unlike "kernel".
    udev_monitor* monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (monitor == nullptr) {
        return;
    }
    // The filter is set before receiving starts, so notices of other subsystems do not queue up.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        udev_monitor_unref(monitor);
        return;
    }
    m_monitor = monitor;
}

HidPlugMonitor::~HidPlugMonitor() {
    if (m_monitor != nullptr) {
        udev_monitor_unref(m_monitor);
    }
    if (m_udev != nullptr) {
        udev_unref(m_udev);
    }
}

int HidPlugMonitor::Fd() const {
    return m_monitor != nullptr ? udev_monitor_get_fd(m_monitor) : -1;
}

std::optional<HidPlugEvent> HidPlugMonitor::TakeEvent() {
    if (m_monitor == nullptr) {
        return std::nullopt;
    }
    // The monitor's socket is non-blocking: receive returns null once drained.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        std::optional<HidPlugEvent> event;
        if (action != nullptr && node != nullptr) {
            if (std::strcmp(action, "add") == 0) {
                event = HidPlugEvent{HidPlugEvent::Kind::Added, node};
            } else if (std::strcmp(action, "remove") == 0) {
                event = HidPlugEvent{HidPlugEvent::Kind::Removed, node};
            }
        }
        // `action` and `node` point into the device, so it is released only after the event has
        // copied the path.
        udev_device_unref(device);
        if (event) {
            return event;
        }
    }
    return std::nullopt;
}

} // namespace hid
