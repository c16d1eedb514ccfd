#include "ImageInfo.h"

#include <cstdio>

namespace updater {

std::uint32_t ApromCapacity(const UpdaterData& data) {
    const std::uint32_t size = data.layout.apromSize;
    return size > data.checksumReserve ? size - data.checksumReserve : 0;
}

ImageInfoTexts RefreshImageInfo(UpdaterData& data) {
    const ImageRecord& record = data.apromRecord;
    ImageInfoTexts texts;
    data.tooBig = record.size > ApromCapacity(data);
    if (!data.tooBig && record.checksum != 0) {
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "0x%04X", static_cast<unsigned>(record.checksum));
        texts.checksumText = checksum;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%u Bytes", record.size);
    texts.sizeText = size;
    return texts;
}

} // namespace updater
