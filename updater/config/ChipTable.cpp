#include "ChipTable.h"

#include "FileLookup.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace updater {

namespace {

// A size in KiB as its leading decimal digits say (none: 0), in bytes; empty
// when the value is empty or the bytes do not fit in 32 bits.
std::optional<std::uint32_t> KibToBytes(const std::string& value) {
    if (value.empty()) {
        return std::nullopt;
    }
    std::uint64_t kib = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            break;
        }
        kib = kib * 10 + static_cast<std::uint64_t>(c - '0');
        if (kib * 1024 > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(kib * 1024);
}

} // namespace

bool ReadChipSection(std::uint32_t deviceId, const ConfigValues& config, FlashLayout& layout,
                     ImageSlots& images, ChecksumStore& checksumStore) {
    if (deviceId == 0) {
        return false;
    }
    const std::string section = DeviceSection(deviceId);
    const auto flashSize = KibToBytes(config.Read(section, kFlashSizeKey));
    if (!flashSize) {
        return false;
    }
    layout.flashSize = *flashSize;
    const auto ramSize = KibToBytes(config.Read(section, kRamSizeKey));
    if (!ramSize) {
        return false;
    }
    layout.ramSize = *ramSize;
    layout.chipName = config.Read(section, kNameKey, "Unknown");

    if (const std::string aprom = config.Read(kPathSection, kApromKey); IsExistingFile(aprom)) {
        images.aprom.path = aprom;
    }
    if (const std::string ldrom = config.Read(kPathSection, kDataFlashKey); IsExistingFile(ldrom)) {
        images.dataFlash.path = ldrom;
    }
    checksumStore.enabled = config.Read(kSysSection, kChecksumKey) == "1";
    return true;
}

bool ComputeFlashLayout(const ChipWords& chip, const ConfigValues& config, FlashLayout& layout,
                        ImageSlots& images, ChecksumStore& checksumStore, UpdaterReport& report) {
    if (!ReadChipSection(chip.deviceId, config, layout, images, checksumStore)) {
        layout.flashSize = 0;
        layout.ramSize = 0;
        report.ShowMessage("Invalid chip ID", kErrorCaption);
        return false;
    }
    if (layout.flashSize != kCarvedFlashSize) {
        layout.apromSize = layout.flashSize;
        layout.dataFlashSize = kSeparateDataFlashSize;
        layout.dataFlashBase = kDataFlashBase;
    } else if (chip.DataFlashDisabled() || chip.config1 == 0 || chip.config1 > layout.flashSize ||
               chip.config1 % kFlashPageSize != 0) {
        layout.apromSize = kCarvedFlashSize;
        layout.dataFlashSize = 0;
        layout.dataFlashBase = kDataFlashBase;
    } else {
        layout.apromSize = chip.config1;
        layout.dataFlashBase = chip.config1;
        layout.dataFlashSize = layout.flashSize - chip.config1;
    }
    if (!chip.IsLocked()) {
        char text[128];
        std::snprintf(text, sizeof text, "Flash size:[%u] \r\nCode flash:[%u] \r\nData flash:[%u]",
                      layout.flashSize, layout.apromSize, layout.dataFlashSize);
        report.Trace(text, false, true);
    }
    return true;
}

} // namespace updater
