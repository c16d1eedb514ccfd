#pragma once
// The chip that the simulated ISP loader presents, and that the sample
// config.ini lists: a 128 KiB part of the box's microcontroller family.

#include <cstdint>

namespace updater {

inline constexpr std::uint32_t kSimulatedDeviceId = 0x10012140;
inline constexpr std::uint32_t kSimulatedFlashKib = 128; // FLASH_SIZE in the sample config.ini
inline constexpr std::uint32_t kSimulatedRamKib = 16;    // RAM_SIZE in the sample config.ini

} // namespace updater
