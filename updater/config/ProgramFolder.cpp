#include "ProgramFolder.h"

namespace updater {

std::string FolderOfPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

void SetDefaultImagePaths(std::string_view programPath, UpdaterData& data, UpdaterReport& report) {
    data.programFolder = FolderOfPath(programPath);
    if (data.programFolder.empty()) {
        report.Trace("Failed to get current path!");
        data.apromPath.clear();
        data.dataFlashPath.clear();
        return;
    }
    data.apromPath = data.programFolder + "code.bin";
    data.dataFlashPath = data.programFolder + "data.bin";
}

} // namespace updater
