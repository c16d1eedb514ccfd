/*
 * Runs the checks in a fixed order and stops at the first that fails; Fail shows its message and
 * supplies the false result.
 */
#include "CapacityCheck.h"

#include "FileLookup.h"
#include "ImageInfo.h"

namespace updater {

namespace {

bool Fail(UpdaterReport& report, std::string_view text) {
    report.ShowMessage(text, kErrorCaption);
    return false;
}

} // namespace

bool CheckCapacity(const ImageSlot& aprom, const FlashLayout& layout, ChecksumStore checksumStore,
                   UpdaterReport& report) {
    const ImageRecord& record = aprom.record;
    if (!IsExistingFile(aprom.path) || record.size == 0) {
        return Fail(report, "No APROM file!");
    }
    const std::uint64_t capacity = ApromCapacity(layout, checksumStore);
    if (record.size > capacity) {
        return Fail(report, "APROM size is too big!");
    }
    // Added in 64 bits: in 32 bits, start 0xFFFFFFFF with size 1 would wrap to 0 and pass.
    if (std::uint64_t{record.startAddress} + record.size > capacity) {
        return Fail(report, "APROM buffer extends past max available address!");
    }
    // A failed load can leave a size in the record, so the size messages above take precedence
    // over this one.
    if (!aprom.loaded) {
        return Fail(report, "No APROM file!");
    }
    return true;
}

} // namespace updater
