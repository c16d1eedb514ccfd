#pragma once
// The image steps the window takes on the user's behalf: the file chosen with
// Open File, a click on the "Save" box, and the loads at the end of a
// successful connect.

#include "ChecksumStore.h"
#include "ConfigIni.h"
#include "FlashLayout.h"
#include "ImageError.h"
#include "ImageInfo.h"
#include "ImageSlots.h"
#include "UpdaterReport.h"

#include <filesystem>
#include <optional>

namespace updater {

struct OpenFileOutcome {
    ImageLoadResult load;
    ImageInfoTexts info;
    bool configWritten = false; // PATH/APROM written to config.ini
};

// Open File's OK: `file` becomes the path of the application image slot
// `aprom`, the record's size and checksum are cleared, the file is loaded,
// the fields recomputed and PATH/APROM written to config.ini.
OpenFileOutcome OpenApromFile(const std::filesystem::path& file, ImageSlot& aprom,
                              const FlashLayout& layout, ChecksumStore checksumStore,
                              const ConfigIni& config, UpdaterReport& report);

struct SaveBoxOutcome {
    ImageInfoTexts info;
    bool configWritten = false; // SYS/CHECKSUM written to config.ini
};

// The "Save" box was clicked and is now `checked`: writes SYS/CHECKSUM "1" or
// "0", sets the checksum-store option (so the reserve, 8 or 0) and
// recomputes the fields of the application image `aprom`.
SaveBoxOutcome SetStoreChecksum(bool checked, ChecksumStore& checksumStore,
                                const ImageRecord& aprom, const FlashLayout& layout,
                                const ConfigIni& config);

// After a successful connect: loads the data-flash image when its path names
// an existing file (a binary one at the data-flash base of `layout`), then
// the application image likewise. Returns the fields when the application
// image was loaded (the window then shows its path); nothing otherwise.
std::optional<ImageInfoTexts> LoadImagesAtConnect(ImageSlots& images, const FlashLayout& layout,
                                                  ChecksumStore checksumStore,
                                                  UpdaterReport& report);

} // namespace updater
