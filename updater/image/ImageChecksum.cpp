/*
 * Adds the bytes in 16 bits, so 0xFFFF plus 0x02 gives 0x0001; an empty image gives 0.
 */
#include "ImageChecksum.h"

namespace updater {

std::uint16_t ImageChecksum(std::span<const std::uint8_t> image) {
    std::uint16_t sum = 0;
    for (const std::uint8_t byte : image) {
        sum = static_cast<std::uint16_t>(sum + byte);
    }
    return sum;
}

} // namespace updater
