#pragma once
// The checksum-store option: after an update, store the image checksum in the
// chip (the window's "Save" box, SYS/CHECKSUM in config.ini). While it is on,
// the last kChecksumReserve bytes of the application flash are not available
// to the image.

#include <cstdint>

namespace updater {

inline constexpr std::uint32_t kChecksumReserve = 8;

struct ChecksumStore {
    bool enabled = false;

    // Bytes at the end of the application flash kept for the stored checksum.
    std::uint32_t Reserve() const { return enabled ? kChecksumReserve : 0; }
};

} // namespace updater
