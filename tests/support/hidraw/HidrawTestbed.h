#pragma once
// A umockdev test bed for hidraw devices: a private /sys and /dev that the
// umockdev-wrapper's preload library shows this process instead of the real
// ones, so hidapi and libudev find only the devices added here. Plug-in and
// plug-out are announced with the uevents udev would send.
//
// The program must run under umockdev-wrapper; the constructor throws
// otherwise. One bed per process at a time. Safe to use from any thread.

#include "UsbHidDeviceTree.h"

#include <mutex>
#include <string>

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;

namespace hidraw_test {

class HidrawTestbed {
public:
    HidrawTestbed();
    ~HidrawTestbed();
    HidrawTestbed(const HidrawTestbed&) = delete;
    HidrawTestbed& operator=(const HidrawTestbed&) = delete;

    // Makes the device node `node` ("/dev/hidraw0") of the bed a link to
    // `target`, a real character device (a pseudo-terminal).
    void PlaceNode(const std::string& node, const std::string& target);

    // Adds the tree's devices and its node's `device` link; each device is
    // announced by an "add" uevent, the hidraw node last.
    void AddTree(const UsbHidDeviceTree& tree);

    // Announces "remove" for every device of the tree, children first, then
    // takes them and the device node away.
    void RemoveTree(const UsbHidDeviceTree& tree);

    // Requests on `node` (open, ioctl, read, write) go to `handler` from now
    // on; the bed keeps a reference. The handler runs on the bed's own
    // thread.
    void AttachHandler(const std::string& node, _UMockdevIoctlBase* handler);
    void DetachHandler(const std::string& node);

private:
    std::mutex m_mutex;
    _UMockdevTestbed* m_testbed;
    std::string m_root;
};

} // namespace hidraw_test
