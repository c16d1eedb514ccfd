#pragma once
// The sysfs description of one USB HID device as the kernel shows it, in the
// text form a UMockdevTestbed reads: the USB device (ids, manufacturer,
// product, serial), its interface, the HID device with its report descriptor
// (one 64-byte input and one 64-byte output report on a vendor page, no
// report ids) and the hidraw node below it.
//
// hidapi's enumeration needs every one of these: without the USB device's
// DEVTYPE its strings come back empty, without HID_ID, HID_NAME and HID_UNIQ
// it skips the device, and without the hidraw node's `device` link it finds
// nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hidraw_test {

// Usage page 0xFF00, one application collection with a 64-byte input and a
// 64-byte output report of byte-wide fields, no report ids; in hex.
inline constexpr std::string_view kReportDescriptorHex =
    "0600FF0901A101150026FF007508954009018102954009019102C0";
inline constexpr int kReportDescriptorSize = static_cast<int>(kReportDescriptorHex.size() / 2);

struct UsbHidIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string manufacturer;
    std::string product;
    std::string serial;
};

struct UsbHidDeviceTree {
    std::string node;        // "/dev/hidrawN"
    std::string description; // parents first, so the hidraw node is announced last
    // The hidraw node's `device` link (name and target), made before the
    // description is added so that it is there when the node is announced.
    std::string hidrawSyspath;
    std::string deviceLinkTarget;
    // Every device of the tree, the hidraw node first: the order a plug-out
    // announces and removes them in.
    std::vector<std::string> syspathsChildFirst;
};

// The tree of device number `index` (from 0): node /dev/hidraw<index> on USB
// port 1-<index + 1>, so that several devices live side by side.
UsbHidDeviceTree MakeUsbHidDeviceTree(int index, const UsbHidIdentity& identity);

} // namespace hidraw_test
