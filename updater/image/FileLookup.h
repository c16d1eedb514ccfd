#pragma once
// Looking up an image file the way the updater decides whether it is there.

#include <filesystem>

namespace updater {

// True when `path` names something that exists and is not a folder.
bool IsExistingFile(const std::filesystem::path& path);

} // namespace updater
