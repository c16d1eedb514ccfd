#include "IspBus.h"

namespace updater {

std::vector<hid::HidInterface> IspLoaders(const std::vector<hid::HidInterface>& interfaces) {
    std::vector<hid::HidInterface> loaders;
    for (const auto& item : interfaces) {
        if (item.vendorId == kIspVendorId && item.productId == kIspProductId) {
            loaders.push_back(item);
        }
    }
    return loaders;
}

} // namespace updater
