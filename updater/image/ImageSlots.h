#pragma once
// The updater's two image slots: the application flash (APROM) image and the
// data-flash image, each with the file it comes from and what its last load
// left behind. The window and the command line own them; a function that
// loads or sends one image takes only that image's slot.

#include "ImageRecord.h"

#include <filesystem>

namespace updater {

// A raw binary file carries no address: an application image starts at the
// beginning of the application flash, a data-flash image at the data-flash
// base of the chip's layout.
inline constexpr std::uint32_t kApromBinaryStart = 0;

struct ImageSlot {
    ImageBuffer buffer = ImageBuffer(kImageBufferSize);
    ImageRecord record;
    // The file the image is loaded from.
    std::filesystem::path path;
    // The last load succeeded; an image whose load failed is never sent to
    // the chip.
    bool loaded = false;
    // The reload watch, armed by every load: when the window becomes active,
    // a watched file whose last-write time changed is loaded again.
    bool watched = false;
};

struct ImageSlots {
    ImageSlot aprom;
    ImageSlot dataFlash;
};

} // namespace updater
