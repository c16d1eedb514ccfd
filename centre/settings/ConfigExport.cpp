#include "ConfigTransfer.h"

#include "BoxTypes.h"
#include "Profile.h"
#include "RegisterSet.h"
#include "TreldaSdk.h"

#include <string>
#include <utility>
#include <vector>

namespace centre {

namespace {

std::string EntryKey(std::size_t entry) {
    return "Config" + std::to_string(entry);
}

} // namespace

ExportOutcome ExportRegisters(box::BoxHandle handle, const std::filesystem::path& file,
                              std::string_view section, const TransferProgress& progress) {
    // The whole file is read first so that its other sections, comments and
    // line ends go back unchanged, and so that nothing is read from the box
    // for a file that could not be replaced anyway.
    profile::ProfileDocument document;
    if (!document.Load(file)) {
        return {ExportOutcome::Result::FileUnreadable, 0, {}};
    }
    const ExportOutcome read = ExportRegisters(handle, document, section, progress);
    if (read.result != ExportOutcome::Result::Written) {
        return read;
    }
    std::error_code error;
    if (!document.Save(file, &error)) {
        return {ExportOutcome::Result::SaveFailed, 0, error.message()};
    }
    return {};
}

ExportOutcome ExportRegisters(box::BoxHandle handle, profile::ProfileDocument& document,
                              std::string_view section, const TransferProgress& progress) {
    // The entries are gathered apart and set in one pass at the end, so a
    // failed read leaves the document as it was.
    std::vector<std::pair<std::string, std::string>> entries;
    progress.setRange(static_cast<int>(kConfigRegisterCount));
    for (std::size_t entry = 0; entry < kConfigRegisters.size(); ++entry) {
        const std::uint16_t reg = kConfigRegisters[entry];
        std::uint16_t value = 0;
        if (TRELDA_GET_MORVIBOX_REG(handle, box::kRegisterDevice, 0, 0, reg, &value) !=
            box::kSdkSuccess) {
            progress.setPosition(0);
            return {ExportOutcome::Result::ReadFailed, reg, {}};
        }
        entries.emplace_back(EntryKey(entry), std::to_string(ConfigEntry(reg, value)));
        progress.setPosition(static_cast<int>(entry + 1));
    }
    entries.emplace_back("ConfigNum", std::to_string(kConfigRegisterCount));
    document.SetValues(section, entries);
    progress.setPosition(0);
    return {};
}

} // namespace centre
