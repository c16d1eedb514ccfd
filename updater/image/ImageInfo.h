#pragma once
// What the window shows about the application image: the file-size and
// checksum fields and the too-big flag that draws the size in red.

#include "ChecksumStore.h"
#include "FlashLayout.h"
#include "ImageRecord.h"

#include <cstdint>
#include <string>

namespace updater {

struct ImageInfoTexts {
    std::string sizeText;     // "%u Bytes" of the image size
    std::string checksumText; // "0x%04X"; empty for a zero checksum or a too-big image
    // The image is larger than the application flash can take.
    bool tooBig = false;
};

// The application flash left to the image: APROM size minus the checksum
// reserve, 0 when the reserve is larger (never wraps).
std::uint32_t ApromCapacity(const FlashLayout& layout, ChecksumStore checksumStore);

// The too-big flag and the two field texts of the application image `aprom`;
// run after every load of the application image and after the "Save" box
// changes. (The window also clears its result and command counter fields.)
ImageInfoTexts RefreshImageInfo(const ImageRecord& aprom, const FlashLayout& layout,
                                ChecksumStore checksumStore);

} // namespace updater
