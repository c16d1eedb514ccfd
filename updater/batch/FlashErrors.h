#pragma once
// The one plain sentence a failed flash or verify of a loader ends with, made
// from the typed failure and what the run knew at that point.

#include "ChecksumStore.h"
#include "FlashLayout.h"
#include "ImageRecord.h"
#include "IspFailure.h"
#include "IspSession.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace updater::batch {

struct FlashFailureFacts {
    std::uint32_t deviceId = 0;
    std::filesystem::path configFile;
    std::uint16_t deviceChecksum = 0;
    std::uint16_t imageChecksum = 0;
    std::optional<BlockDifference> differingBlock; // verify: the first block that differs
};

std::string FailureSentence(IspFailure failure, const FlashFailureFacts& facts);

// Why the application image `aprom` may not be sent to a chip of `layout`
// (the capacity checks of the Start button).
std::string CapacitySentence(const ImageRecord& aprom, const FlashLayout& layout,
                             ChecksumStore checksumStore);

} // namespace updater::batch
