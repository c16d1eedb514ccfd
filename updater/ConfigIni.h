#pragma once
// config.ini: the updater's chip table (one section per accepted device id,
// named "0x%08X"), the image paths and the checksum-store option. Read and
// written through the private-profile functions; every value is read as a
// 260-character buffer holds it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace updater {

inline constexpr std::size_t kConfigValueBufferSize = 260;

inline constexpr std::string_view kFlashSizeKey = "FLASH_SIZE"; // KiB, decimal
inline constexpr std::string_view kRamSizeKey = "RAM_SIZE";     // KiB, decimal
inline constexpr std::string_view kNameKey = "NAME_STRING";
inline constexpr std::string_view kPathSection = "PATH";
inline constexpr std::string_view kApromKey = "APROM";
inline constexpr std::string_view kDataFlashKey = "LDROM";
inline constexpr std::string_view kSysSection = "SYS";
inline constexpr std::string_view kChecksumKey = "CHECKSUM"; // "1": store the checksum

class ConfigIni {
public:
    explicit ConfigIni(std::filesystem::path file) : m_file(std::move(file)) {}

    const std::filesystem::path& File() const { return m_file; }

    // The value of `key` in `section`, or `def` when the file, the section or
    // the key is missing.
    std::string Read(std::string_view section, std::string_view key,
                     std::string_view def = {}) const;

    // Writes one key; the file is replaced atomically. False (and the file as
    // it was) when it could not be written.
    bool Write(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::filesystem::path m_file;
};

// The chip table's section name for `deviceId`: "0x%08X".
std::string DeviceSection(std::uint32_t deviceId);

} // namespace updater
