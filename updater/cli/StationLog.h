#pragma once
// The station's record of every unit: one JSON object per line, appended
// and forced to the disk line by line. A line goes in whole or not at all:
// it is written with one write, and a write the disk could not take in full
// is cut off again, so the log never holds half a line for the next one to
// be glued onto. Lines from earlier runs stay.

#include <QJsonObject>
#include <optional>
#include <string>

namespace updater::cli {

class StationLog {
public:
    // Room a log must have for one more line when it is opened: a line is a
    // few hundred bytes; a long image path makes it longer.
    static constexpr long kRoomForALine = 4096;

    // Opens `path` for appending (created, mode 0644, when missing). Nothing,
    // with `error` set, when it cannot be written or its filesystem has no
    // room for another line.
    static std::optional<StationLog> Open(const std::string& path, std::string& error);

    StationLog(StationLog&& other) noexcept;
    StationLog& operator=(StationLog&& other) noexcept;
    ~StationLog();

    // Appends `object` as one line and forces it to the disk. False, with
    // `error` set and the log as it was before, when it could not.
    bool Append(const QJsonObject& object, std::string& error);

private:
    StationLog(int fd, bool endsInHalfLine) : m_fd(fd), m_endsInHalfLine(endsInHalfLine) {}

    int m_fd = -1;
    // The file ends without a line break (a line cut short by a crash, or
    // text of someone else's): the next line starts on a line of its own.
    bool m_endsInHalfLine = false;
};

} // namespace updater::cli
