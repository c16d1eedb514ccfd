/*
 * Works out the space left for the application image and the texts that describe the image,
 * leaving the checksum text empty when the image does not fit.
 */
#include "ImageInfo.h"

#include <cstdio>

namespace updater {

std::uint32_t ApromCapacity(const FlashLayout& layout, ChecksumStore checksumStore) {
    const std::uint32_t size = layout.apromSize;
    const std::uint32_t reserve = checksumStore.Reserve();
    // Without the comparison, a size of 0 with a reserve of 8 would wrap to 0xFFFFFFF8.
    return size > reserve ? size - reserve : 0;
}

ImageInfoTexts RefreshImageInfo(const ImageRecord& aprom, const FlashLayout& layout,
                                ChecksumStore checksumStore) {
    ImageInfoTexts texts;
    texts.tooBig = aprom.size > ApromCapacity(layout, checksumStore);
    // Zero counts as no checksum, so an image whose bytes really sum to 0 shows none either; 0x1F
    // gives "0x001F".
    if (!texts.tooBig && aprom.checksum != 0) {
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "0x%04X", static_cast<unsigned>(aprom.checksum));
        texts.checksumText = checksum;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%u Bytes", aprom.size);
    texts.sizeText = size;
    return texts;
}

} // namespace updater
