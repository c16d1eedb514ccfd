#include "FileStamp.h"

namespace trelda_sim {

FileStamp StampOf(const std::filesystem::path& path) {
    std::error_code error;
    FileStamp stamp;
    stamp.modified = std::filesystem::last_write_time(path, error);
    if (error) {
        return {};
    }
    stamp.size = std::filesystem::file_size(path, error);
    if (error) {
        return {};
    }
    stamp.exists = true;
    return stamp;
}

} // namespace trelda_sim
