#include "Profile.h"

namespace profile {

namespace {

// Windows copies bufferSize - 1 characters and the terminating NUL.
std::string CutToBuffer(std::string_view text, std::size_t bufferSize) {
    if (bufferSize == 0) {
        return {};
    }
    return std::string(text.substr(0, bufferSize - 1));
}

// The list is laid out as "name\0name\0...\0\0". When it does not fit, the
// names and their NULs fill bufferSize - 2 characters and two NULs end it,
// so the last name that gets in may be cut.
std::vector<std::string> CutNameList(const std::vector<std::string>& names,
                                     std::size_t bufferSize) {
    std::size_t needed = 1;
    for (const std::string& name : names) {
        needed += name.size() + 1;
    }
    if (needed <= bufferSize) {
        return names;
    }
    std::size_t room = bufferSize < 2 ? 0 : bufferSize - 2;
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        if (room == 0) {
            break;
        }
        if (name.size() >= room) {
            kept.push_back(name.substr(0, room));
            break;
        }
        kept.push_back(name);
        room -= name.size() + 1;
    }
    return kept;
}

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, std::size_t bufferSize,
                                    const std::filesystem::path& file) {
    ProfileDocument document;
    if (document.Load(file)) {
        if (const std::optional<std::string> value = document.Value(section, key)) {
            return CutToBuffer(*value, bufferSize);
        }
    }
    return CutToBuffer(def, bufferSize);
}

std::vector<std::string> GetPrivateProfileKeyNames(std::string_view section, std::size_t bufferSize,
                                                   const std::filesystem::path& file) {
    ProfileDocument document;
    if (!document.Load(file)) {
        return {};
    }
    return CutNameList(document.KeyNames(section), bufferSize);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::filesystem::path& file) {
    // A file that exists but cannot be read is never overwritten.
    ProfileDocument document;
    return document.Load(file) && document.SetValue(section, key, value) && document.Save(file);
}

} // namespace profile
