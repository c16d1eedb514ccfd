/*
 * Builds the paths and description text of a four-level device chain from an index and an
 * identity, each level's path extending the one above it. The description, the link and the
 * removal list are all made from the same path strings, so they agree; the description leaves out
 * the "/sys" prefix that the other two carry.
 */
#include "UsbHidDeviceTree.h"

#include <cstdio>

namespace hidraw_test {

namespace {

// hidraw's character-device major is given out at boot; any free one will do.
constexpr int kHidrawMajor = 241;

// Output past 1023 characters is cut silently, so the identity's strings, whose length is open,
// are appended to the description outside this function.
std::string Format(const char* pattern, auto... values) {
    char text[1024];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

} // namespace

UsbHidDeviceTree MakeUsbHidDeviceTree(int index, const UsbHidIdentity& identity) {
    const std::string usb = Format("/devices/pci0000:00/0000:00:14.0/usb1/1-%d", index + 1);
    const std::string interface = Format("%s/1-%d:1.0", usb.c_str(), index + 1);
    // The index + 1 suffix keeps names distinct for devices with equal ids: index 0 with ids
    // 0x1234 and 0x5678 gives 0003:1234:5678.0001.
    const std::string hidName =
        Format("0003:%04X:%04X.%04X", identity.vendorId, identity.productId, index + 1);
    const std::string hid = interface + "/" + hidName;
    const std::string hidraw = Format("%s/hidraw/hidraw%d", hid.c_str(), index);

    UsbHidDeviceTree tree;
    tree.node = Format("/dev/hidraw%d", index);
    tree.description =
        Format("P: %s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=001\nE: DEVNUM=%03d\n"
               "A: idVendor=%04x\nA: idProduct=%04x\nA: bcdDevice=0100\nA: busnum=1\n"
               "A: devnum=%d\n",
               usb.c_str(), index + 2, identity.vendorId, identity.productId, index + 2) +
        "A: manufacturer=" + identity.manufacturer + "\nA: product=" + identity.product +
        "\nA: serial=" + identity.serial + "\n\n" +
        Format("P: %s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\n"
               "A: bInterfaceClass=03\n\n",
               interface.c_str()) +
        Format("P: %s\nE: SUBSYSTEM=hid\nE: HID_ID=0003:%08X:%08X\n", hid.c_str(),
               identity.vendorId, identity.productId) +
        "E: HID_NAME=" + identity.manufacturer + " " + identity.product +
        "\nE: HID_UNIQ=" + identity.serial +
        "\nH: report_descriptor=" + std::string(kReportDescriptorHex) + "\n\n" +
        Format("P: %s\nE: SUBSYSTEM=hidraw\nE: DEVNAME=%s\nE: MAJOR=%d\nE: MINOR=%d\n"
               "A: dev=%d:%d\n",
               hidraw.c_str(), tree.node.c_str(), kHidrawMajor, index, kHidrawMajor, index);
    tree.hidrawSyspath = "/sys" + hidraw;
    // Relative to the hidraw node's own folder: three steps up lead past hidrawN, hidraw and the
    // HID device to the interface, and hidName leads back down to the HID device.
    tree.deviceLinkTarget = "../../../" + hidName;
    tree.syspathsChildFirst = {"/sys" + hidraw, "/sys" + hid, "/sys" + interface, "/sys" + usb};
    return tree;
}

} // namespace hidraw_test
