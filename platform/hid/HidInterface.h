#pragma once
// One HID interface present on the system, as enumeration reports it.

#include <cstdint>
#include <string>
#include <vector>

namespace hid {

struct HidInterface {
    std::string path; // device node, e.g. "/dev/hidraw3"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial = {}; // the USB serial number, UTF-8; empty when the device gives none
};

// Every HID interface present, in the order the system lists them. Empty when
// there are none or enumeration fails.
std::vector<HidInterface> EnumerateHidInterfaces();

} // namespace hid
