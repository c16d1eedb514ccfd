#include "ImageActions.h"

#include "FileLookup.h"
#include "ImageFile.h"

namespace updater {

OpenFileOutcome OpenApromFile(const std::filesystem::path& file, UpdaterData& data,
                              const ConfigIni& config, UpdaterReport& report) {
    OpenFileOutcome outcome;
    data.apromPath = file;
    ClearImageRecord(data.apromRecord);
    outcome.load = LoadImageFile(file, ImageTarget::Aprom, data, report);
    outcome.info = RefreshImageInfo(data);
    outcome.configWritten = config.Write(kPathSection, kApromKey, file.string());
    return outcome;
}

SaveBoxOutcome SetStoreChecksum(bool checked, UpdaterData& data, const ConfigIni& config) {
    SaveBoxOutcome outcome;
    outcome.configWritten = config.Write(kSysSection, kChecksumKey, checked ? "1" : "0");
    data.storeChecksum = checked;
    data.checksumReserve = checked ? kChecksumReserve : 0;
    outcome.info = RefreshImageInfo(data);
    return outcome;
}

std::optional<ImageInfoTexts> LoadImagesAtConnect(UpdaterData& data, UpdaterReport& report) {
    if (IsExistingFile(data.dataFlashPath)) {
        ClearImageRecord(data.dataFlashRecord);
        LoadImageFile(data.dataFlashPath, ImageTarget::DataFlash, data, report);
    }
    if (!IsExistingFile(data.apromPath)) {
        return std::nullopt;
    }
    ClearImageRecord(data.apromRecord);
    LoadImageFile(data.apromPath, ImageTarget::Aprom, data, report);
    return RefreshImageInfo(data);
}

} // namespace updater
