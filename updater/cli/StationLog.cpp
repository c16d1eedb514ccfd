#include "StationLog.h"

#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace updater::cli {

std::optional<StationLog> StationLog::Open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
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
    return StationLog(fd);
}

StationLog::StationLog(StationLog&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

StationLog& StationLog::operator=(StationLog&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

StationLog::~StationLog() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool StationLog::Append(const QJsonObject& object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    // One write for the whole line (O_APPEND keeps it in one piece against
    // other writers); a short write goes on where it stopped.
    qsizetype done = 0;
    while (done < line.size()) {
        const auto written =
            ::write(m_fd, line.constData() + done, static_cast<std::size_t>(line.size() - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += written;
    }
    return ::fdatasync(m_fd) == 0;
}

} // namespace updater::cli
