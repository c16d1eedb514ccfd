#pragma once
// The reload when the window becomes active: an image file whose last-write
// time differs from the one recorded at its load is loaded again.

#include "ChecksumStore.h"
#include "FlashLayout.h"
#include "ImageInfo.h"
#include "ImageSlots.h"
#include "UpdaterReport.h"

#include <optional>

namespace updater {

struct ReloadOutcome {
    // The fields after the application image was reloaded (the window then
    // shows its path); nothing when it was not.
    std::optional<ImageInfoTexts> aprom;
    bool dataFlashReloaded = false;
};

// For each watched image in turn (application, then data flash): when its
// file is gone the watch is disarmed; when the file's last-write time
// changed, the watch is disarmed, the record's size and checksum cleared and
// the file loaded again (which arms the watch again): a binary data-flash
// image at the data-flash base of `layout`. The window calls this only while
// connected.
ReloadOutcome ReloadChangedImages(ImageSlots& images, const FlashLayout& layout,
                                  ChecksumStore checksumStore, UpdaterReport& report);

} // namespace updater
