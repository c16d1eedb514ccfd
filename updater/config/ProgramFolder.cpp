#include "ProgramFolder.h"

namespace updater {

std::string FolderOfPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

void SetDefaultImagePaths(std::string_view programPath, ImageSlots& images, UpdaterReport& report) {
    const std::string programFolder = FolderOfPath(programPath);
    if (programFolder.empty()) {
        report.Trace("Failed to get current path!");
        images.aprom.path.clear();
        images.dataFlash.path.clear();
        return;
    }
    images.aprom.path = programFolder + "code.bin";
    images.dataFlash.path = programFolder + "data.bin";
}

} // namespace updater
