/*
 * Tests a path through the error_code overloads, so a failed lookup does not throw.
 */
#include "FileLookup.h"

namespace updater {

bool IsExistingFile(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error) &&
           !std::filesystem::is_directory(path, error);
}

} // namespace updater
