#pragma once
// The station's record of every unit: one JSON object per line, appended
// and forced to the disk line by line, so a crash or a power cut loses at
// most the line being written. Lines from earlier runs stay.

#include <QJsonObject>
#include <optional>
#include <string>

namespace updater::cli {

class StationLog {
public:
    // Opens `path` for appending (created, mode 0644, when missing). Nothing,
    // with `error` set, when it cannot be written.
    static std::optional<StationLog> Open(const std::string& path, std::string& error);

    StationLog(StationLog&& other) noexcept;
    StationLog& operator=(StationLog&& other) noexcept;
    ~StationLog();

    // Appends `object` as one line; false when it could not be written.
    bool Append(const QJsonObject& object);

private:
    explicit StationLog(int fd) : m_fd(fd) {}

    int m_fd = -1;
};

} // namespace updater::cli
