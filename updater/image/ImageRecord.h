#pragma once
// An image as the updater holds it: a 128 KiB buffer and the record that
// says where the image starts, how long it is and what its checksum is.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace updater {

// Both image buffers (application flash and data flash) hold this many bytes;
// no image may be longer.
inline constexpr std::uint32_t kImageBufferSize = 0x20000;

// Always kImageBufferSize bytes.
using ImageBuffer = std::vector<std::uint8_t>;

struct ImageRecord {
    // Application flash: 0 for a binary file, the lowest data address of a
    // HEX file. Data flash: the data-flash base for a binary file.
    std::uint32_t startAddress = 0;
    // Image length in bytes. After a failed load it may exceed the buffer:
    // it then says how large the rejected file was.
    std::uint32_t size = 0;
    // Sum of the image bytes modulo 65536.
    std::uint16_t checksum = 0;
    // Last-write time of the file when it was loaded; empty when the file
    // could not be looked up.
    std::optional<std::filesystem::file_time_type> fileTime;
};

} // namespace updater
