#include "IspBus.h"

namespace updater {

std::vector<std::string> IspDevicePaths(const std::vector<hid::HidInterface>& interfaces) {
    std::vector<std::string> paths;
    for (const auto& item : interfaces) {
        if (item.vendorId == kIspVendorId && item.productId == kIspProductId) {
            paths.push_back(item.path);
        }
    }
    return paths;
}

} // namespace updater
