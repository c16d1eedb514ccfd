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

bool CheckCapacity(const UpdaterData& data, UpdaterReport& report) {
    const ImageRecord& record = data.apromRecord;
    if (!IsExistingFile(data.apromPath) || record.size == 0) {
        return Fail(report, "No APROM file!");
    }
    const std::uint64_t capacity = ApromCapacity(data);
    if (record.size > capacity) {
        return Fail(report, "APROM size is too big!");
    }
    if (std::uint64_t{record.startAddress} + record.size > capacity) {
        return Fail(report, "APROM buffer extends past max available address!");
    }
    if (!data.apromLoaded) {
        return Fail(report, "No APROM file!");
    }
    return true;
}

} // namespace updater
