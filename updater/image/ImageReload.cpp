#include "ImageReload.h"

#include "ImageFile.h"

namespace updater {

namespace {

// Reloads one watched image when its file changed; true when it did.
bool ReloadIfChanged(ImageTarget target, bool& watched, UpdaterData& data, UpdaterReport& report) {
    if (!watched) {
        return false;
    }
    const std::filesystem::path path =
        target == ImageTarget::Aprom ? data.apromPath : data.dataFlashPath;
    std::error_code error;
    const auto fileTime = std::filesystem::last_write_time(path, error);
    if (error) {
        watched = false;
        return false;
    }
    ImageRecord& record = data.Record(target);
    if (record.fileTime == fileTime) {
        return false;
    }
    watched = false;
    ClearImageRecord(record);
    LoadImageFile(path, target, data, report);
    return true;
}

} // namespace

ReloadOutcome ReloadChangedImages(UpdaterData& data, UpdaterReport& report) {
    ReloadOutcome outcome;
    if (ReloadIfChanged(ImageTarget::Aprom, data.apromWatched, data, report)) {
        outcome.aprom = RefreshImageInfo(data);
    }
    outcome.dataFlashReloaded =
        ReloadIfChanged(ImageTarget::DataFlash, data.dataFlashWatched, data, report);
    return outcome;
}

} // namespace updater
