#include "ImageReload.h"

#include "ImageFile.h"

namespace updater {

namespace {

// Reloads one watched image when its file changed; true when it did.
bool ReloadIfChanged(ImageSlot& slot, std::uint32_t binaryStart, UpdaterReport& report) {
    if (!slot.watched) {
        return false;
    }
    std::error_code error;
    const auto fileTime = std::filesystem::last_write_time(slot.path, error);
    if (error) {
        slot.watched = false;
        return false;
    }
    if (slot.record.fileTime == fileTime) {
        return false;
    }
    slot.watched = false;
    ClearImageRecord(slot.record);
    LoadImageFile(slot.path, slot, binaryStart, report);
    return true;
}

} // namespace

ReloadOutcome ReloadChangedImages(ImageSlots& images, const FlashLayout& layout,
                                  ChecksumStore checksumStore, UpdaterReport& report) {
    ReloadOutcome outcome;
    if (ReloadIfChanged(images.aprom, kApromBinaryStart, report)) {
        outcome.aprom = RefreshImageInfo(images.aprom.record, layout, checksumStore);
    }
    outcome.dataFlashReloaded = ReloadIfChanged(images.dataFlash, layout.dataFlashBase, report);
    return outcome;
}

} // namespace updater
