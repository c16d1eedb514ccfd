#include "UpdaterReport.h"

#include <cstdio>
#include <ctime>

namespace updater {

ClockTime LocalClockTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

std::string FormatTraceLine(std::string_view text, bool withTime, bool withLineEnd,
                            const ClockTime& time) {
    std::string line(text);
    if (withTime) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, " (%02d:%02d:%02d)", time.hour, time.minute,
                      time.second);
        line += stamp;
    }
    if (withLineEnd) {
        line += "\r\n";
    }
    return line;
}

} // namespace updater
