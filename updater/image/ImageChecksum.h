#pragma once
// The image checksum: the sum of all image bytes, each unsigned, modulo
// 65536. The window shows it, the chip's answer to the read-checksum command
// is compared with it, and the write-checksum command stores it in the chip.

#include <cstdint>
#include <span>

namespace updater {

std::uint16_t ImageChecksum(std::span<const std::uint8_t> image);

} // namespace updater
