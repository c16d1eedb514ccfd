#pragma once
// The Intel HEX reader. Fields are hexadecimal character pairs at fixed
// places: byte count at 1-2, address at 3-6, record type at 7-8, data from 9,
// the record checksum after the data. Data records (00) are placed by their
// address plus the extension of the last extended segment (02, x 16) or
// extended linear (04, x 65536) address record; the end record (01) ends the
// file; start-address records (03, 05) and unknown types are skipped.
//
// Two passes: the first finds the extent (lowest data address, end of the
// highest data) and needs an end record; the second zero-fills the buffer and
// places the data relative to the lowest address, checking each record's
// checksum. Every line's length and digits are checked before a field is read;
// lines after the end record are never read.

#include "ImageError.h"
#include "ImageRecord.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <span>

namespace updater {

// Reads HEX text from `in` (which must be able to seek back to its start)
// into `buffer`. Stores the start address and size in `record` once the
// extent is known, also when the load fails later; the size may then exceed
// the buffer. Does not touch the checksum.
ImageLoadResult ParseHexImage(std::istream& in, std::span<std::uint8_t> buffer,
                              ImageRecord& record);

// ParseHexImage on the file at `path`; CannotOpen when it cannot be opened.
ImageLoadResult ParseHexFile(const std::filesystem::path& path, std::span<std::uint8_t> buffer,
                             ImageRecord& record);

} // namespace updater
