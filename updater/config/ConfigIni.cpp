#include "ConfigIni.h"

#include "TextFormat.h"

#include <cstdio>

namespace updater {

std::string ConfigValues::Read(std::string_view section, std::string_view key,
                               std::string_view def) const {
    const std::optional<std::string> value = m_document.Value(section, key);
    const std::string_view text = value ? std::string_view(*value) : def;
    return std::string(text.substr(0, kConfigValueBufferSize - 1));
}

ConfigValues ConfigIni::Load() const {
    ConfigValues values;
    values.m_file = m_file;
    std::error_code error;
    if (!std::filesystem::exists(m_file, error) && !error) {
        values.m_error = std::make_error_code(std::errc::no_such_file_or_directory);
    } else if (!values.m_document.Load(m_file, &values.m_error) && !values.m_error) {
        values.m_error = std::make_error_code(std::errc::io_error);
    }
    return values;
}

bool ConfigIni::Write(std::string_view section, std::string_view key,
                      std::string_view value) const {
    return profile::WritePrivateProfileString(section, key, value, m_file);
}

std::string DeviceSection(std::uint32_t deviceId) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%08X", deviceId);
    return name;
}

std::string ConfigFileProblem(const std::filesystem::path& file, std::error_code error) {
    if (error == std::errc::no_such_file_or_directory) {
        return FormatText("config.ini %s does not exist.", file.c_str());
    }
    if (error == std::errc::file_too_large) {
        return FormatText("config.ini %s is larger than %zu MiB, so it was not read.", file.c_str(),
                          profile::kMaxProfileFileSize / (1024 * 1024));
    }
    return FormatText("config.ini %s cannot be read: %s.", file.c_str(), error.message().c_str());
}

} // namespace updater
