#pragma once
// Everything the updater knows about the images and the chip before a packet
// is sent. The window and the command line each own one; the functions of
// ImageFile.h, ChipTable.h, ImageActions.h and friends work on it.

#include "FlashLayout.h"
#include "ImageRecord.h"

#include <filesystem>
#include <string>

namespace updater {

struct UpdaterData {
    ImageBuffer aprom = ImageBuffer(kImageBufferSize);
    ImageBuffer dataFlash = ImageBuffer(kImageBufferSize);
    ImageRecord apromRecord;
    ImageRecord dataFlashRecord;
    // The last load of the application image succeeded; an image whose load
    // failed is never sent to the chip.
    bool apromLoaded = false;

    FlashLayout layout;

    // Folder of the running program, ending in '/'; empty when unknown.
    std::string programFolder;
    std::filesystem::path apromPath;
    std::filesystem::path dataFlashPath;

    // The "Save" box: store the image checksum in the chip after an update.
    // While it is checked the last kChecksumReserve bytes of the application
    // flash are not available to the image.
    bool storeChecksum = false;
    std::uint32_t checksumReserve = 0;

    // The application image is larger than the application flash can take.
    bool tooBig = false;

    // Reload watches, armed by every load of their image: when the window
    // becomes active, a watched file whose last-write time changed is loaded
    // again.
    bool apromWatched = false;
    bool dataFlashWatched = false;

    ImageBuffer& Buffer(ImageTarget target) {
        return target == ImageTarget::Aprom ? aprom : dataFlash;
    }
    ImageRecord& Record(ImageTarget target) {
        return target == ImageTarget::Aprom ? apromRecord : dataFlashRecord;
    }
};

inline constexpr std::uint32_t kChecksumReserve = 8;

} // namespace updater
