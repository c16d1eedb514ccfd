#include "EmulatedLoaderBed.h"

#include "IspPacket.h"

#include <cstdio>

namespace hidraw_test {

EmulatedLoaderBed::~EmulatedLoaderBed() {
    // The loaders let go of their nodes while the test bed is still there.
    m_loaders.clear();
}

EmulatedLoader& EmulatedLoaderBed::AddLoader(updater::sim::SimLoaderSettings settings,
                                             Plugged plugged, std::string serial) {
    const int index = m_nextIndex++;
    if (serial.empty()) {
        char text[32];
        std::snprintf(text, sizeof text, "TLV66-ISP-%04d", index + 1);
        serial = text;
    }
    const UsbHidIdentity identity{updater::kIspVendorId, updater::kIspProductId, "Tolvik",
                                  "Model 66 ISP loader", serial};
    auto& loader = *m_loaders.emplace_back(
        std::make_unique<EmulatedLoader>(m_testbed, index, identity, std::move(settings)));
    if (plugged == Plugged::In) {
        loader.PlugIn();
    }
    return loader;
}

std::string EmulatedLoaderBed::AddOtherDevice(const UsbHidIdentity& identity) {
    const UsbHidDeviceTree tree = MakeUsbHidDeviceTree(m_nextIndex++, identity);
    // A plain file stands in for the node: nobody opens it.
    m_testbed.PlaceNode(tree.node, "/dev/null");
    m_testbed.AddTree(tree);
    return tree.node;
}

} // namespace hidraw_test
