#pragma once
// What tells that a file changed on disk: its modification time (to the
// nanosecond), its size and its inode. The inode catches a file replaced by
// rename within one clock tick of the file system.

#include <cstdint>
#include <filesystem>

namespace trelda_sim {

struct FileStamp {
    bool exists = false;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::filesystem::path& path);

} // namespace trelda_sim
