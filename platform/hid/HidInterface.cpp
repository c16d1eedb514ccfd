#include "HidInterface.h"

#include "HidLibrary.h"

#include <hidapi/hidapi.h>

namespace hid {

std::vector<HidInterface> EnumerateHidInterfaces() {
    EnsureHidLibrary();
    std::vector<HidInterface> found;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path == nullptr) {
            continue;
        }
        found.push_back({info->path, info->vendor_id, info->product_id});
    }
    hid_free_enumeration(list);
    return found;
}

} // namespace hid
