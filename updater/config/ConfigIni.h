#pragma once
// config.ini: the updater's chip table (one section per accepted device id,
// named "0x%08X"), the image paths and the checksum-store option. Read whole
// once per use (a connect reads every key it needs from one reading) and
// written one key at a time through the private-profile functions; every
// value is read as a 260-character buffer holds it.

#include "Profile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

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

// config.ini as one reading of it found it.
class ConfigValues {
public:
    // The value of `key` in `section`, or `def` when the file could not be
    // read or the section or the key is missing.
    std::string Read(std::string_view section, std::string_view key,
                     std::string_view def = {}) const;

    const std::filesystem::path& File() const { return m_file; }
    // Why the file could not be read; empty when it was.
    // std::errc::no_such_file_or_directory: it is not there;
    // std::errc::file_too_large: it is larger than profile::kMaxProfileFileSize.
    std::error_code Error() const { return m_error; }

private:
    friend class ConfigIni;

    std::filesystem::path m_file;
    profile::ProfileDocument m_document;
    std::error_code m_error;
};

class ConfigIni {
public:
    explicit ConfigIni(std::filesystem::path file) : m_file(std::move(file)) {}

    const std::filesystem::path& File() const { return m_file; }

    // Reads the whole file.
    ConfigValues Load() const;

    // Writes one key; the file is replaced atomically. False (and the file as
    // it was) when it could not be written, or exists and could not be read.
    bool Write(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::filesystem::path m_file;
};

// The chip table's section name for `deviceId`: "0x%08X".
std::string DeviceSection(std::uint32_t deviceId);

// One sentence on why config.ini `file` could not be used, for an error
// read with ConfigValues::Error().
std::string ConfigFileProblem(const std::filesystem::path& file, std::error_code error);

} // namespace updater
