#pragma once
// What tells that a file changed on disk: its modification time (to the
// nanosecond) and size, or that it is not there.

#include <cstdint>
#include <filesystem>

namespace trelda_sim {

struct FileStamp {
    bool exists = false;
    std::filesystem::file_time_type modified{};
    std::uintmax_t size = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::filesystem::path& path);

} // namespace trelda_sim
