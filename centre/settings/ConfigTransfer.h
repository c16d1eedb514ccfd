#pragma once
// Export of the box's register set to a settings (INI) file and import of
// such a file back into the box, apart from the page's widgets.
//
// File layout: one section per firmware version, "UN-KNOW-%d" with the
// version in decimal; keys "Config0".."Config227", each register x 256 +
// low byte of its value in decimal; then "ConfigNum" with the number of
// entries.

#include "BoxTypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace profile {
class ProfileDocument;
}

namespace centre {

// "UN-KNOW-294" for firmware 0x0126.
inline std::string ConfigSectionName(std::uint32_t firmware) {
    return "UN-KNOW-" + std::to_string(static_cast<std::int32_t>(firmware));
}

// An import takes at most this many entries; a file that lists more is
// refused as a whole.
inline constexpr int kMaxImportEntries = 4096;

// Where a transfer shows how far it has come: the range 0..maximum of the
// progress bar and its position. Nothing by default.
struct TransferProgress {
    std::function<void(int maximum)> setRange = [](int) {};
    std::function<void(int position)> setPosition = [](int) {};
};

struct ExportOutcome {
    enum class Result {
        Written,        // every register saved, the file replaced
        FileUnreadable, // the chosen file exists but cannot be read
        ReadFailed,     // a register could not be read; file not touched
        SaveFailed,     // the file could not be written; old file whole
    };
    Result result = Result::Written;
    std::uint16_t failedRegister = 0; // ReadFailed: the register
    std::string error;                // SaveFailed: the system's reason
};

// Reads every register of the set from the box behind `handle` and stores the entries
// under `section` of `file`, keeping the rest of the file as it was. The
// file is written once, atomically, after the last register was read; if a
// read fails the export stops there and the file is left untouched, so no
// entry ever holds another register's value. The bar runs 0-228, moves to
// the number of entries read after each one and is back at 0 at the end.
ExportOutcome ExportRegisters(box::BoxHandle handle, const std::filesystem::path& file,
                              std::string_view section, const TransferProgress& progress);

// The same reads into a document already in memory (a file loaded by the
// caller, or one that goes to standard output): Written with every entry
// set under `section`, or ReadFailed with the document as it was.
ExportOutcome ExportRegisters(box::BoxHandle handle, profile::ProfileDocument& document,
                              std::string_view section, const TransferProgress& progress);

struct ImportOutcome {
    enum class Result {
        Written,        // `entries` registers written (possibly none)
        NoSection,      // the file has no keys in the section: nothing done
        FileUnreadable, // the file cannot be read: nothing done
        TooManyEntries, // "ConfigNum" above kMaxImportEntries: nothing done
    };
    Result result = Result::Written;
    int entries = 0; // Written: entries sent; TooManyEntries: "ConfigNum"
    int refused = 0; // Written: how many of the writes the box refused
};

// Writes the entries "Config0".."Config<ConfigNum - 1>" of `section` into
// the box in entry order: register = entry >> 8, value = entry & 0xFF. A
// missing or non-numeric "ConfigNum" or entry reads as 0. The bar runs
// 0-ConfigNum, is set to each entry's number after its write and back to 0
// at the end. A refused write does not stop the import (every entry is
// sent, as the page sends them); the refusals are counted for the command
// line, which must not report a refused import as done.
ImportOutcome ImportRegisters(box::BoxHandle handle, const std::filesystem::path& file,
                              std::string_view section, const TransferProgress& progress);

// The same writes from a document already in memory (standard input, or a
// file the caller loaded to tell a missing file from one without the
// section).
ImportOutcome ImportRegisters(box::BoxHandle handle, const profile::ProfileDocument& document,
                              std::string_view section, const TransferProgress& progress);

} // namespace centre
