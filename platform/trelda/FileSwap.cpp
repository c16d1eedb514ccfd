#include "FileSwap.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace trelda_sim {

namespace {

std::error_code RenameWith(const std::filesystem::path& from, const std::filesystem::path& to,
                           unsigned flags) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) {
        return {};
    }
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        return std::make_error_code(std::errc::function_not_supported);
    }
    return {errno, std::generic_category()};
}

} // namespace

FolderLock::FolderLock(const std::filesystem::path& folder) {
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        return;
    }
    // A holder keeps the lock for one read, merge and save of a small file;
    // a process that dies lets go of it with its descriptors.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::error_code ExchangeFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    return RenameWith(a, b, RENAME_EXCHANGE);
}

std::error_code RenameIfAbsent(const std::filesystem::path& from, const std::filesystem::path& to) {
    return RenameWith(from, to, RENAME_NOREPLACE);
}

} // namespace trelda_sim
