#pragma once
// The system's HID devices as an IspBus: hidapi for the devices, a udev
// monitor for their coming and going.

#include "IspBus.h"

namespace updater {

class HidIspBus final : public IspBus {
public:
    std::vector<hid::HidInterface> EnumerateHid() override;
    IspOpenResult Open(const std::string& path) override;
    std::unique_ptr<IspPlugWatch> WatchPlugs(PlugCallback callback) override;
};

} // namespace updater
