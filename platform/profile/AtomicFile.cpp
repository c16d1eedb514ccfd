#include "AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace profile::detail {

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// The temporary file beside the target: removed again unless it was renamed
// into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        Close();
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }

    // A new file named after `target`, hidden, in the same folder so that the
    // rename stays on one filesystem. `mode` goes through the umask.
    std::error_code Create(const std::filesystem::path& target, mode_t mode) {
        std::random_device random;
        constexpr int kAttempts = 16;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            std::filesystem::path candidate = target;
            candidate.replace_filename("." + target.filename().string() + ".tmp-" +
                                       std::to_string(random()));
            m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0) {
                m_path = std::move(candidate);
                return {};
            }
            if (errno != EEXIST) {
                return LastError();
            }
        }
        return std::make_error_code(std::errc::file_exists);
    }

    int Descriptor() const { return m_fd; }
    const std::filesystem::path& Path() const { return m_path; }

    // Closing reports late write errors (e.g. from network filesystems).
    std::error_code Close() {
        if (m_fd < 0) {
            return {};
        }
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? std::error_code() : LastError();
    }

    // The file now lives under the target's name; nothing to remove.
    void Release() { m_path.clear(); }

private:
    int m_fd = -1;
    std::filesystem::path m_path;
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
    if ((error = temporary.Close())) {
        return error;
    }
    if (::rename(temporary.Path().c_str(), target.c_str()) != 0) {
        return LastError();
    }
    temporary.Release();
    SyncFolder(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
    return {};
}

} // namespace profile::detail
