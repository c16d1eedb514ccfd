#pragma once
// Figures of another process from /proc, for the benchmarks that run a
// program and measure it.

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace bench {

// A field of /proc/PID/status in kB (VmRSS, VmHWM); -1 when it is not there.
inline long StatusKilobytes(long long pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// utime + stime of another process, in seconds.
inline double CpuSeconds(long long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return 0; // the process is gone
    }
    std::vector<std::string> fields;
    std::string field;
    for (const char c : line.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    return (std::stod(fields.at(11)) + std::stod(fields.at(12))) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace bench
