#include "ConfigIni.h"

#include "Profile.h"

#include <cstdio>

namespace updater {

std::string ConfigIni::Read(std::string_view section, std::string_view key,
                            std::string_view def) const {
    return profile::GetPrivateProfileString(section, key, def, kConfigValueBufferSize, m_file);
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

} // namespace updater
