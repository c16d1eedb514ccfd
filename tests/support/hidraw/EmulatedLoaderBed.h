#pragma once
// Emulated ISP loaders on hidraw nodes, any number side by side with their
// own serials and nodes, and other HID devices beside them: what the real
// platform/hid code (hidapi, libudev) finds when a test runs under
// umockdev-wrapper. Every loader is the simulated loader of `--simulate`
// with its settings and faults (EmulatedLoader.h).
//
// Make the bed before anything that opens or watches its devices, and let
// those go before the bed.

#include "EmulatedLoader.h"
#include "HidrawTestbed.h"
#include "SimLoaderSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace hidraw_test {

enum class Plugged { In, Out };

class EmulatedLoaderBed {
public:
    EmulatedLoaderBed() = default;
    ~EmulatedLoaderBed();

    // A loader on the next free node (/dev/hidraw0, /dev/hidraw1, ...).
    // Without a serial it gets "TLV66-ISP-" and its number.
    EmulatedLoader& AddLoader(updater::sim::SimLoaderSettings settings = {},
                              Plugged plugged = Plugged::In, std::string serial = {});

    // Another HID device (a keyboard, say) on the next free node, plugged in
    // for good; nobody answers on its node. Returns the node.
    std::string AddOtherDevice(const UsbHidIdentity& identity);

private:
    HidrawTestbed m_testbed;
    int m_nextIndex = 0;
    std::vector<std::unique_ptr<EmulatedLoader>> m_loaders;
};

} // namespace hidraw_test
