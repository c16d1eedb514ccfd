#include "LoaderLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace updater::batch {

namespace {

// A device node as a file name: letters, digits, '.', '-' and '_' stay,
// every other byte becomes %XX, so no two nodes share a file and no node can
// name a path outside the folder.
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

} // namespace

std::filesystem::path LoaderLock::LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return runtime;
    }
    return "/run/lock";
}

std::filesystem::path LoaderLock::LockFile(const std::filesystem::path& folder,
                                           const std::string& node) {
    return folder / FileNameOf(node);
}

LoaderLock LoaderLock::Take(const std::string& node) {
    // Read-only is enough for flock, and never writes into a file that
    // someone else placed there; O_NOFOLLOW refuses a planted symbolic link.
    const int fd = ::open(LockFile(LockFolder(), node).c_str(),
                          O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return LoaderLock(-1, State::Unavailable);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const State state = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
        ::close(fd);
        return LoaderLock(-1, state);
    }
    return LoaderLock(fd, State::Held);
}

LoaderLock::LoaderLock(LoaderLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_state(other.m_state) {}

LoaderLock& LoaderLock::operator=(LoaderLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_state = other.m_state;
    }
    return *this;
}

LoaderLock::~LoaderLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace updater::batch
