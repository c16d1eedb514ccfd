#pragma once
// Loading an image file into its buffer: Intel HEX when the file name's
// extension is "hex" in any case, a raw binary file otherwise.

#include "ImageError.h"
#include "ImageSlots.h"
#include "UpdaterReport.h"

#include <filesystem>

namespace updater {

// True when the text after the last '.' of the file name is "hex", ignoring
// case ("x.HEX" is HEX, "x.hex.bin" is binary).
bool IsHexFileName(const std::filesystem::path& path);

// Loads `path` into `slot`'s buffer and record. Records the file's
// last-write time and arms the slot's reload watch first. A binary file
// starts at `binaryStart` (kApromBinaryStart for the application image, the
// data-flash base of the layout for the data-flash image); a HEX file at its
// lowest data address. The start and size are stored also when the load
// fails later, so a file too large for the buffer shows its size. The
// checksum is set only on success; `slot.loaded` says whether it succeeded.
//
// Shows "File size is too big" for an image longer than the buffer and
// "Check sum error!" for a HEX record with a wrong checksum (both "Error");
// every other failure is silent here and typed in the result.
ImageLoadResult LoadImageFile(const std::filesystem::path& path, ImageSlot& slot,
                              std::uint32_t binaryStart, UpdaterReport& report);

// Clears an image's size and checksum before it is loaded again.
void ClearImageRecord(ImageRecord& record);

} // namespace updater
