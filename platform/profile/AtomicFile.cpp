#include "AtomicFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile::detail {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// ".NAME.tmp-": how every temporary file of ours for `target` begins; a
// random decimal number follows.
std::string TemporaryPrefix(const std::filesystem::path& target) {
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += kTemporaryMark;
    return prefix;
}

bool IsOurTemporaryName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) {
        return false;
    }
    name.remove_prefix(prefix.size());
    return name.find_first_not_of("0123456789") == std::string_view::npos;
}

// Temporary files of ours for `target` that a save killed between naming
// its file and renaming it left behind. A save holds an exclusive lock on
// its temporary file for as long as the file has a name, so one that can be
// locked belongs to no running save and goes.
void RemoveStaleTemporaryFiles(const std::filesystem::path& target) {
    const std::string prefix = TemporaryPrefix(target);
    DIR* folder = ::opendir(FolderOf(target).c_str());
    if (folder == nullptr) {
        return;
    }
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (!IsOurTemporaryName(entry->d_name, prefix)) {
            continue;
        }
        const int fd =
            ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(folder);
}

// The new contents on their way to the target. The file has no name while
// it is written (O_TMPFILE), so a process killed then leaves nothing behind;
// it gets a temporary name only to be renamed over the target at once, and
// is locked for as long as it has one. Where the file system cannot make
// unnamed files, it is named and locked from the start. The lock only keeps
// another save's clean-up away; where the file system has no locks, the save
// goes ahead without one.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // A new file in the folder of `target`, so that the rename stays on one
    // file system. `mode` goes through the umask.
    std::error_code Create(const std::filesystem::path& target, mode_t mode) {
        m_target = target;
        m_fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            return {};
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return LastError();
        }
        return Name([&](const std::filesystem::path& candidate) {
            m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd < 0) {
                return false;
            }
            ::flock(m_fd, LOCK_EX);
            return true;
        });
    }

    int Descriptor() const { return m_fd; }

    // Renames the written file over the target.
    std::error_code ReplaceTarget() {
        if (m_path.empty()) {
            ::flock(m_fd, LOCK_EX);
            const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
            std::error_code error = Name([&](const std::filesystem::path& candidate) {
                return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(),
                                AT_SYMLINK_FOLLOW) == 0;
            });
            if (error == std::errc::no_such_file_or_directory) {
                // No /proc: the descriptor itself names the file (needs
                // the right to search any folder).
                error = Name([&](const std::filesystem::path& candidate) {
                    return ::linkat(m_fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0;
                });
            }
            if (error) {
                return error;
            }
        }
        if (::rename(m_path.c_str(), m_target.c_str()) != 0) {
            return LastError();
        }
        m_path.clear();
        return {};
    }

private:
    // Gives the file a fresh temporary name beside the target: `make` tries
    // one candidate and fails with EEXIST when it is taken.
    template <typename Make> std::error_code Name(Make&& make) {
        std::random_device random;
        constexpr int kAttempts = 16;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            std::filesystem::path candidate = m_target;
            candidate.replace_filename(TemporaryPrefix(m_target) + std::to_string(random()));
            if (make(candidate)) {
                m_path = std::move(candidate);
                return {};
            }
            if (errno != EEXIST) {
                return LastError();
            }
        }
        return std::make_error_code(std::errc::file_exists);
    }

    int m_fd = -1;
    std::filesystem::path m_target;
    std::filesystem::path m_path; // the temporary name, while it has one
};

std::error_code WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        if (written == 0) {
            return std::make_error_code(std::errc::io_error);
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The old file's owner and permission bits go to the new one. Only root may
// give a file away; for anyone else the new file simply stays theirs.
std::error_code CopyOwnerAndMode(int fd, const struct stat& old) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not allowed: keep our own ownership.
        }
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0 ? std::error_code() : LastError();
}

// Makes the rename itself durable. The new file is already in place when
// this runs, so a failure here is not reported as a failed save: the caller
// would wrongly believe the old contents were kept.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::error_code ReplaceFileAtomically(const std::filesystem::path& path,
                                      std::string_view contents) {
    std::error_code error;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, error)) {
        target = std::filesystem::canonical(path, error);
        if (error) {
            return error;
        }
    }
    if (target.filename().empty()) {
        return std::make_error_code(std::errc::is_a_directory);
    }

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return LastError();
    }
    if (exists && S_ISDIR(old.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (exists && !S_ISREG(old.st_mode)) {
        return std::make_error_code(std::errc::invalid_argument);
    }

    RemoveStaleTemporaryFiles(target);
    TemporaryFile temporary;
    if ((error = temporary.Create(target, exists ? 0600 : 0666))) {
        return error;
    }
    if (exists && (error = CopyOwnerAndMode(temporary.Descriptor(), old))) {
        return error;
    }
    if ((error = WriteAll(temporary.Descriptor(), contents))) {
        return error;
    }
    if (::fsync(temporary.Descriptor()) != 0) {
        return LastError();
    }
    // Synced, the contents are on disk: a late error that closing the file
    // could still report (network file systems) has been reported here. The
    // descriptor, and with it the lock, stays until the file is in place.
    if ((error = temporary.ReplaceTarget())) {
        return error;
    }
    SyncFolder(FolderOf(target));
    return {};
}

} // namespace profile::detail
