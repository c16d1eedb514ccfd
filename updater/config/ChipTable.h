#pragma once
// The chip table in config.ini and the flash layout it gives together with
// the chip's configuration words.

#include "ChecksumStore.h"
#include "ConfigIni.h"
#include "FlashLayout.h"
#include "ImageSlots.h"
#include "UpdaterReport.h"

#include <cstdint>

namespace updater {

// What the connect sequence learnt from the chip.
struct ChipWords {
    std::uint32_t deviceId = 0;
    std::uint32_t config0 = 0;
    std::uint32_t config1 = 0;

    // Bit 1 of Config0 clear: the chip is locked.
    bool IsLocked() const { return (config0 & 2) == 0; }
    // Bit 0 of Config0 set: the data flash is not enabled.
    bool DataFlashDisabled() const { return (config0 & 1) != 0; }
};

// The total flash of the chips whose data flash is carved out of it.
inline constexpr std::uint32_t kCarvedFlashSize = 131072;
// Where a separate 4 KiB data flash sits.
inline constexpr std::uint32_t kDataFlashBase = 0x1F000;
inline constexpr std::uint32_t kSeparateDataFlashSize = 4096;
// The data flash boundary in Config1 moves in pages of this many bytes.
inline constexpr std::uint32_t kFlashPageSize = 512;

// Reads the device's section (FLASH_SIZE and RAM_SIZE required, NAME_STRING
// defaulting to "Unknown") into `layout`, takes PATH/APROM and PATH/LDROM as
// the paths of the image slots when they name existing files that are not
// folders, and SYS/CHECKSUM as the checksum-store option. Fails for device
// id 0, a missing section, an empty FLASH_SIZE or RAM_SIZE, and a size whose
// bytes do not fit in 32 bits; the paths and the option are then untouched.
bool ReadChipSection(std::uint32_t deviceId, const ConfigValues& config, FlashLayout& layout,
                     ImageSlots& images, ChecksumStore& checksumStore);

// ReadChipSection, then the application and data-flash sizes. On failure the
// flash and RAM sizes become 0 and "Invalid chip ID" / "Error" is shown.
// For an unlocked chip it traces the three sizes.
bool ComputeFlashLayout(const ChipWords& chip, const ConfigValues& config, FlashLayout& layout,
                        ImageSlots& images, ChecksumStore& checksumStore, UpdaterReport& report);

} // namespace updater
