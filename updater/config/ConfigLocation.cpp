#include "ConfigLocation.h"

#include "Profile.h"

#include <cstdlib>

namespace updater {

namespace {

constexpr const char* kFileName = "config.ini";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::filesystem::path UserConfigFolder(const ConfigSearch& search) {
    const std::filesystem::path xdg(search.xdgConfigHome);
    if (xdg.is_absolute()) {
        return xdg;
    }
    return std::filesystem::path(search.home) / ".config";
}

void CreateFromSample(const std::filesystem::path& file,
                      const std::vector<std::filesystem::path>& samples) {
    std::error_code error;
    for (const auto& sample : samples) {
        if (!std::filesystem::is_regular_file(sample, error)) {
            continue;
        }
        profile::ProfileDocument document;
        if (document.Load(sample)) {
            std::filesystem::create_directories(file.parent_path(), error);
            document.Save(file);
        }
        return;
    }
}

} // namespace

ConfigSearch ConfigSearchFromEnvironment(std::filesystem::path overridePath,
                                         std::string programFolder) {
    ConfigSearch search;
    search.overridePath = std::move(overridePath);
    search.programFolder = std::move(programFolder);
    search.xdgConfigHome = Environment("XDG_CONFIG_HOME");
    search.home = Environment("HOME");
    if (!search.programFolder.empty()) {
        // bin/palvorn finds share/palvorn/config.ini wherever the tree was installed.
        search.samples.push_back(std::filesystem::path(search.programFolder) / ".." / "share" /
                                 "palvorn" / kFileName);
    }
#ifdef PALVORN_SAMPLE_CONFIG
    search.samples.emplace_back(PALVORN_SAMPLE_CONFIG);
#endif
    return search;
}

std::filesystem::path LocateConfigIni(const ConfigSearch& search) {
    if (!search.overridePath.empty()) {
        return search.overridePath;
    }
    std::error_code error;
    if (!search.programFolder.empty()) {
        const std::filesystem::path beside =
            std::filesystem::path(search.programFolder) / kFileName;
        if (std::filesystem::exists(beside, error)) {
            return beside;
        }
    }
    const std::filesystem::path user = UserConfigFolder(search) / "palvorn" / kFileName;
    if (!std::filesystem::exists(user, error)) {
        CreateFromSample(user, search.samples);
    }
    return user;
}

} // namespace updater
