/*
 * Loads an image into its slot through one of two readers, picked by the file name. LoadImageFile
 * first stores the file time, then the reader fills the record and the buffer, and the outcome
 * sets slot.loaded last. Start and size are written before the data has proved good, so the record
 * describes the buffer's content just when loaded is true.
 */
#include "ImageFile.h"

#include "HexFile.h"
#include "ImageChecksum.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <string>

namespace updater {

namespace {

// A plain cast would turn a file of exactly 4 GiB into size 0; clamped, it stays 0xFFFFFFFF and
// still counts as too big.
std::uint32_t ClampToRecordSize(std::uintmax_t size) {
    return static_cast<std::uint32_t>(
        std::min<std::uintmax_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

void ShowTooBig(UpdaterReport& report) {
    report.ShowMessage(*MessageBoxText(ImageError::TooBig), kErrorCaption);
}

ImageLoadResult LoadBinary(const std::filesystem::path& path, ImageSlot& slot,
                           std::uint32_t binaryStart, UpdaterReport& report) {
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
    if (!in || error) {
        return {ImageError::CannotOpen, 0};
    }
    ImageRecord& record = slot.record;
    record.startAddress = binaryStart;
    record.size = ClampToRecordSize(fileSize);
    if (fileSize > kImageBufferSize) {
        ShowTooBig(report);
        return {ImageError::TooBig, 0};
    }
    ImageBuffer& buffer = slot.buffer;
    in.read(reinterpret_cast<char*>(buffer.data()), kImageBufferSize);
    // The read asks for the whole buffer, so a shorter file sets eofbit and failbit even when all
    // went well. Hence the test uses bad() and the byte count; an empty file passes with 0 bytes.
    if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != fileSize) {
        return {ImageError::ReadFailed, 0};
    }
    // Bytes past the file's end are left from earlier loads, so the sum must stop at record.size.
    record.checksum = ImageChecksum(std::span(buffer).first(record.size));
    return {};
}

ImageLoadResult LoadHex(const std::filesystem::path& path, ImageSlot& slot, UpdaterReport& report) {
    ImageRecord& record = slot.record;
    ImageBuffer& buffer = slot.buffer;
    const ImageLoadResult result = ParseHexFile(path, buffer, record);
    if (const auto text = MessageBoxText(result.error)) {
        report.ShowMessage(*text, kErrorCaption);
    }
    // Tested before the result: data beyond the buffer can end the parse with OutsideWindow, which
    // has no box text, and this turns it into TooBig with its message.
    if (record.size > kImageBufferSize) {
        ShowTooBig(report);
        return {ImageError::TooBig, 0};
    }
    if (!result) {
        return result;
    }
    record.checksum = ImageChecksum(std::span(buffer).first(record.size));
    return {};
}

} // namespace

bool IsHexFileName(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // Searching the name itself makes a file called ".hex" count as HEX, where path::extension()
    // would give nothing.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string extension = name.substr(dot + 1);
    // The length test must come first, because std::equal reads as many characters from "hex" as
    // the extension has.
    return extension.size() == 3 &&
           std::equal(extension.begin(), extension.end(), "hex", [](char a, char b) {
               // The cast keeps characters above 0x7F from reaching tolower as negative values,
               // which is undefined.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

ImageLoadResult LoadImageFile(const std::filesystem::path& path, ImageSlot& slot,
                              std::uint32_t binaryStart, UpdaterReport& report) {
    std::error_code error;
    const auto fileTime = std::filesystem::last_write_time(path, error);
    slot.record.fileTime =
        error ? std::nullopt : std::optional<std::filesystem::file_time_type>(fileTime);
    slot.watched = true;

    ImageLoadResult result;
    // Neither reader runs for a missing file or a folder, so size and checksum keep their former
    // values unless ClearImageRecord was called before.
    if (!std::filesystem::is_regular_file(path, error)) {
        result = {ImageError::CannotOpen, 0};
    } else if (IsHexFileName(path)) {
        result = LoadHex(path, slot, report);
    } else {
        result = LoadBinary(path, slot, binaryStart, report);
    }
    slot.loaded = static_cast<bool>(result);
    return result;
}

// The start address and file time stay as they are.
void ClearImageRecord(ImageRecord& record) {
    record.size = 0;
    record.checksum = 0;
}

} // namespace updater
