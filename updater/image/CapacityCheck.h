#pragma once
// The checks the Start button makes before it queues an update.

#include "ChecksumStore.h"
#include "FlashLayout.h"
#include "ImageSlots.h"
#include "UpdaterReport.h"

namespace updater {

// True when the application image `aprom` may be sent to a chip of `layout`.
// Otherwise shows, captioned "Error", the first of: "No APROM file!" (the
// slot's path names no file, or the image is empty), "APROM size is too big!"
// (image larger than APROM size minus reserve), "APROM buffer extends past
// max available address!" (start + size beyond that), "No APROM file!" (the
// image's last load failed, so the buffer does not hold the file).
bool CheckCapacity(const ImageSlot& aprom, const FlashLayout& layout, ChecksumStore checksumStore,
                   UpdaterReport& report);

} // namespace updater
