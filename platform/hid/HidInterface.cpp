/*
 * Walks hidapi's list of HID devices and copies each entry that has a path into a HidInterface,
 * with its wide-character serial number turned into UTF-8. The results hold their own strings, so
 * the list can be freed before they are returned.
 */
#include "HidInterface.h"

#include "HidLibrary.h"

#include <hidapi/hidapi.h>

namespace hid {

namespace {

// hidapi gives strings as wchar_t (UTF-32 on Linux).
std::string Utf8(const wchar_t* text) {
    std::string out;
    // A null text gives an empty string, and values from 0x110000 up are dropped.
    for (; text != nullptr && *text != L'\0'; ++text) {
        const auto c = static_cast<char32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // For example, 0xE9 becomes 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

std::vector<HidInterface> EnumerateHidInterfaces() {
    EnsureHidLibrary();
    std::vector<HidInterface> found;
    // Zero as vendor and product id matches every device.
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path == nullptr) {
            continue;
        }
        found.push_back({info->path, info->vendor_id, info->product_id, Utf8(info->serial_number)});
    }
    hid_free_enumeration(list);
    return found;
}

} // namespace hid
