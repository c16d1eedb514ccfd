#pragma once
// The program folder and the default image paths beside the program.

#include "ImageSlots.h"
#include "UpdaterReport.h"

#include <string>
#include <string_view>

namespace updater {

// `path` up to and including its last '/'; empty when it has none.
std::string FolderOfPath(std::string_view path);

// Takes the program's full path (`programPath`, empty when unknown): the
// application image path becomes its folder + "code.bin" and the data-flash
// image path its folder + "data.bin". Without a folder it traces "Failed to
// get current path!" and leaves both paths empty.
void SetDefaultImagePaths(std::string_view programPath, ImageSlots& images, UpdaterReport& report);

} // namespace updater
