#pragma once
// Where ISP loaders are found: the HID interfaces present, opening one of
// them as an IspTransport, and notices of devices coming and going. The
// system's HID devices (hidapi, udev) and the simulated loader implement it.

#include "HidInterface.h"
#include "HidPlugEvent.h"
#include "IspTransport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace updater {

enum class IspOpenError {
    None,
    NotFound,     // gone before it could be opened
    AccessDenied, // this user may not read and write the device node
    Other,
};

struct IspOpenResult {
    std::unique_ptr<IspTransport> transport; // null unless error is None
    IspOpenError error = IspOpenError::None;
};

// Keeps plug notices coming while it lives; destroying it stops them.
class IspPlugWatch {
public:
    virtual ~IspPlugWatch() = default;
};

class IspBus {
public:
    using PlugCallback = std::function<void(const hid::HidPlugEvent&)>;

    virtual ~IspBus() = default;

    // Every HID interface present, in system order, ISP loaders or not.
    virtual std::vector<hid::HidInterface> EnumerateHid() = 0;

    virtual IspOpenResult Open(const std::string& path) = 0;

    // Calls `callback` for every device node added or removed, on a thread
    // of the bus's choosing (never while the caller holds the link), until
    // the returned watch is destroyed. Null when plug notices are not
    // available.
    virtual std::unique_ptr<IspPlugWatch> WatchPlugs(PlugCallback callback) = 0;
};

// The ISP loaders among `interfaces`, in their order.
std::vector<hid::HidInterface> IspLoaders(const std::vector<hid::HidInterface>& interfaces);

} // namespace updater
