#include "StateFolder.h"

#include "StateHome.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace agent {
namespace {

constexpr mode_t kOwnerOnly = S_IRWXU;

[[noreturn]] void Fail(const std::filesystem::path& folder, const std::string& problem) {
    throw StateFolderError("state folder " + folder.string() + ": " + problem);
}

std::string ErrnoText() {
    return std::generic_category().message(errno);
}

// The value of `name` when it is set and not empty.
const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

std::filesystem::path DefaultStateFolder() {
    if (const char* systemd = Environment("STATE_DIRECTORY")) {
        // systemd lists one folder per StateDirectory= entry, separated by ':'.
        const std::string folders = systemd;
        return folders.substr(0, folders.find(':'));
    }
    return std::filesystem::path(cmdline::StateHome().toStdString()) / "tessivar";
}

void PrepareStateFolder(const std::filesystem::path& folder) {
    if (folder.empty()) {
        Fail(folder, "no folder given");
    }
    // Each missing level is made owner-only, as the XDG base directories ask.
    std::filesystem::path level;
    for (const auto& part : std::filesystem::absolute(folder)) {
        level /= part;
        if (::mkdir(level.c_str(), kOwnerOnly) != 0 && errno != EEXIST) {
            Fail(folder, "cannot make " + level.string() + ": " + ErrnoText());
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        Fail(folder, ErrnoText());
    }
    if (!S_ISDIR(info.st_mode)) {
        Fail(folder, "not a folder");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Fail(folder, "others may write in it; give the agent a folder of its own");
    }
    if ((info.st_mode & 0777) != kOwnerOnly && ::chmod(folder.c_str(), kOwnerOnly) != 0) {
        Fail(folder, "cannot make it owner-only: " + ErrnoText());
    }
}

} // namespace agent
