/*
 * Turns a file's stat data into a comparable stamp; if stat fails for any reason, the result is
 * the default stamp, with exists false and every number zero.
 */
#include "FileStamp.h"

#include <sys/stat.h>

namespace trelda_sim {

FileStamp StampOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {true,
            static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace trelda_sim
