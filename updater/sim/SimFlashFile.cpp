#include "SimFlashFile.h"

#include "AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace updater::sim {

namespace {

std::string LoadOne(SimLoaderSettings& settings) {
    const std::string& path = settings.flashFile;
    const std::uint64_t flashSize = std::uint64_t{settings.flashKb} * 1024;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return {}; // an erased chip; the file comes with the first let-go
    }
    if (status.type() != std::filesystem::file_type::regular) {
        return "flash-file " + path + " is not a regular file";
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size != flashSize) {
        return "flash-file " + path + " holds " + std::to_string(size) +
               " bytes, not the simulated chip's " + std::to_string(flashSize) +
               " (flash-kb=" + std::to_string(settings.flashKb) + ")";
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> flash(static_cast<std::size_t>(flashSize));
    if (!in.read(reinterpret_cast<char*>(flash.data()), static_cast<std::streamsize>(flashSize))) {
        return "flash-file " + path + " cannot be read";
    }
    settings.initialFlash = std::move(flash);
    return {};
}

} // namespace

std::string LoadFlashFiles(std::vector<SimLoaderSettings>& loaders) {
    std::set<std::filesystem::path> taken;
    for (SimLoaderSettings& settings : loaders) {
        if (settings.flashFile.empty()) {
            continue;
        }
        std::error_code error;
        const auto absolute = std::filesystem::weakly_canonical(settings.flashFile, error);
        if (!taken.insert(error ? std::filesystem::path(settings.flashFile) : absolute).second) {
            return "flash-file " + settings.flashFile +
                   " is one chip's flash: give each loader its own with K:flash-file=PATH";
        }
        if (std::string problem = LoadOne(settings); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::string SaveFlashFile(const std::string& path, const std::vector<std::uint8_t>& flash) {
    const std::string_view bytes(reinterpret_cast<const char*>(flash.data()), flash.size());
    if (const std::error_code error = profile::detail::ReplaceFileAtomically(path, bytes)) {
        return "the simulated flash could not be kept in " + path + ": " + error.message();
    }
    return {};
}

} // namespace updater::sim
