#include "LoaderLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace updater::batch {

namespace {

// A simulated loader's name as a file name: letters, digits, '.', '-' and
// '_' stay, every other byte becomes %XX, so no two names share a file and
// no name can lead outside the folder.
std::string FileNameOf(const std::string& node) {
    std::string name = "palvorn-";
    for (const unsigned char c : node) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (plain) {
            name += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    return name + ".lock";
}

std::mutex g_systemFolderMutex;
std::filesystem::path g_systemFolder; // empty: the system's own

bool IsFolder(const char* path) {
    struct stat status = {};
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder of simulated loaders' locks.
std::filesystem::path RuntimeLockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsFolder(runtime)) {
        return runtime;
    }
    return LoaderLock::SystemLockFolder();
}

} // namespace

std::filesystem::path LoaderLock::SystemLockFolder() {
    {
        std::lock_guard lock(g_systemFolderMutex);
        if (!g_systemFolder.empty()) {
            return g_systemFolder;
        }
    }
    return IsFolder("/run/lock") ? "/run/lock" : "/tmp";
}

void LoaderLock::SetSystemLockFolder(std::filesystem::path folder) {
    std::lock_guard lock(g_systemFolderMutex);
    g_systemFolder = std::move(folder);
}

std::filesystem::path LoaderLock::LockFile(const std::filesystem::path& folder,
                                           const std::string& node) {
    return folder / FileNameOf(node);
}

std::filesystem::path LoaderLock::LockFileOf(const std::string& node, std::string& problem) {
    // Device nodes are absolute paths; anything else is a simulated
    // loader's name.
    if (node.empty() || node.front() != '/') {
        return LockFile(RuntimeLockFolder(), node);
    }
    struct stat status = {};
    if (::stat(node.c_str(), &status) != 0) {
        problem = node + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISCHR(status.st_mode)) {
        problem = node + ": not a device node";
        return {};
    }
    // The same device under any name (a symbolic link, another /dev) has
    // the same lock.
    char name[64];
    std::snprintf(name, sizeof name, "palvorn-char-%u-%u.lock", major(status.st_rdev),
                  minor(status.st_rdev));
    return SystemLockFolder() / name;
}

LoaderLock LoaderLock::Take(const std::string& node) {
    std::string problem;
    const std::filesystem::path file = LockFileOf(node, problem);
    if (file.empty()) {
        return LoaderLock(-1, State::Unavailable, problem);
    }
    // Read-only is enough for flock, and never writes into a file that
    // someone else placed there; O_NOFOLLOW refuses a planted symbolic link.
    // Mode 0644 lets other users' runs open the same file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return LoaderLock(-1, State::Unavailable, file.string() + ": " + std::strerror(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return LoaderLock(-1, State::Busy, {});
        }
        return LoaderLock(-1, State::Unavailable, file.string() + ": " + std::strerror(error));
    }
    return LoaderLock(fd, State::Held, {});
}

LoaderLock::LoaderLock(LoaderLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_state(other.m_state),
      m_problem(std::move(other.m_problem)) {}

LoaderLock& LoaderLock::operator=(LoaderLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_state = other.m_state;
        m_problem = std::move(other.m_problem);
    }
    return *this;
}

LoaderLock::~LoaderLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string UnlockableSentence(const std::string& node, const LoaderLock& lock) {
    return "The loader at " + node + " cannot be locked against other palvorn runs (" +
           lock.Problem() + "), so it is left alone; --no-lock takes it without a lock.";
}

} // namespace updater::batch
