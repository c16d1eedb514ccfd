#pragma once
// The chip's memory as config.ini and its configuration words describe it.

#include <cstdint>
#include <string>

namespace updater {

struct FlashLayout {
    std::uint32_t flashSize = 0;     // FLASH_SIZE x 1024
    std::uint32_t ramSize = 0;       // RAM_SIZE x 1024; kept, not used further
    std::string chipName;            // NAME_STRING; kept, not used further
    std::uint32_t apromSize = 0;     // capacity of the application flash
    std::uint32_t dataFlashSize = 0; // size of the data flash
    std::uint32_t dataFlashBase = 0; // start address of the data flash
};

} // namespace updater
