#include "ImageActions.h"

#include "FileLookup.h"
#include "ImageFile.h"

namespace updater {

OpenFileOutcome OpenApromFile(const std::filesystem::path& file, ImageSlot& aprom,
                              const FlashLayout& layout, ChecksumStore checksumStore,
                              const ConfigIni& config, UpdaterReport& report) {
    OpenFileOutcome outcome;
    aprom.path = file;
    ClearImageRecord(aprom.record);
    outcome.load = LoadImageFile(file, aprom, kApromBinaryStart, report);
    outcome.info = RefreshImageInfo(aprom.record, layout, checksumStore);
    outcome.configWritten = config.Write(kPathSection, kApromKey, file.string());
    return outcome;
}

SaveBoxOutcome SetStoreChecksum(bool checked, ChecksumStore& checksumStore,
                                const ImageRecord& aprom, const FlashLayout& layout,
                                const ConfigIni& config) {
    SaveBoxOutcome outcome;
    outcome.configWritten = config.Write(kSysSection, kChecksumKey, checked ? "1" : "0");
    checksumStore.enabled = checked;
    outcome.info = RefreshImageInfo(aprom, layout, checksumStore);
    return outcome;
}

std::optional<ImageInfoTexts> LoadImagesAtConnect(ImageSlots& images, const FlashLayout& layout,
                                                  ChecksumStore checksumStore,
                                                  UpdaterReport& report) {
    if (IsExistingFile(images.dataFlash.path)) {
        ClearImageRecord(images.dataFlash.record);
        LoadImageFile(images.dataFlash.path, images.dataFlash, layout.dataFlashBase, report);
    }
    if (!IsExistingFile(images.aprom.path)) {
        return std::nullopt;
    }
    ClearImageRecord(images.aprom.record);
    LoadImageFile(images.aprom.path, images.aprom, kApromBinaryStart, report);
    return RefreshImageInfo(images.aprom.record, layout, checksumStore);
}

} // namespace updater
