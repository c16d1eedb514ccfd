#include "StationLog.h"

#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace updater::cli {

namespace {

// Whether the filesystem of `fd` can take kRoomForALine more bytes at the
// end of the file: the room is reserved there without changing the file's
// size (the next lines use it), or, where the filesystem cannot reserve,
// looked up in its free blocks. Empty when there is room, else the reason.
std::string RoomProblem(int fd, off_t size) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, StationLog::kRoomForALine) == 0) {
        return {};
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return std::strerror(errno);
    }
    struct statvfs filesystem = {};
    if (::fstatvfs(fd, &filesystem) != 0) {
        return std::strerror(errno);
    }
    const auto freeBytes =
        static_cast<unsigned long long>(filesystem.f_bavail) * filesystem.f_frsize;
    return freeBytes < StationLog::kRoomForALine ? std::strerror(ENOSPC) : std::string();
}

bool EndsInHalfLine(int fd, off_t size) {
    char last = '\n';
    return size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

} // namespace

std::optional<StationLog> StationLog::Open(const std::string& path, std::string& error) {
    // Read access only to see how the file ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    const std::string noRoom = RoomProblem(fd, status.st_size);
    if (!noRoom.empty()) {
        error = "no room for another line: " + noRoom;
        ::close(fd);
        return std::nullopt;
    }
    return StationLog(fd, EndsInHalfLine(fd, status.st_size));
}

StationLog::StationLog(StationLog&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_endsInHalfLine(other.m_endsInHalfLine) {}

StationLog& StationLog::operator=(StationLog&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_endsInHalfLine = other.m_endsInHalfLine;
    }
    return *this;
}

StationLog::~StationLog() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool StationLog::Append(const QJsonObject& object, std::string& error) {
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    if (m_endsInHalfLine) {
        line.prepend('\n');
    }
    // One write for the whole line: O_APPEND keeps it in one piece against
    // other writers, and a write the disk took only in part is not
    // continued but cut off again below.
    ssize_t written = -1;
    do {
        written = ::write(m_fd, line.constData(), static_cast<std::size_t>(line.size()));
    } while (written < 0 && errno == EINTR);
    if (written == line.size() && ::fdatasync(m_fd) == 0) {
        m_endsInHalfLine = false;
        return true;
    }
    if (written < 0 || written == line.size()) {
        error = std::strerror(errno);
    } else {
        error = "the disk took only " + std::to_string(written) + " of the line's " +
                std::to_string(line.size()) + " bytes";
    }
    if (written > 0) {
        // The file offset is the end of what this write put in, wherever
        // other writers' lines went.
        const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
        if (end < written || ::ftruncate(m_fd, end - written) != 0 || ::fdatasync(m_fd) != 0) {
            error += "; and the part of the line written could not be cut off again";
        }
    }
    return false;
}

} // namespace updater::cli
