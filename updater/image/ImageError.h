#pragma once
// Why an image could not be loaded. The error is typed where it happens; the
// texts live in ImageError.cpp alone: the message box the window shows for
// it (where the window shows one) and a plain sentence for the command line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

enum class ImageError {
    None,
    CannotOpen,       // the file is missing, not a regular file or unreadable
    ReadFailed,       // a binary file gave fewer bytes than its size
    TooBig,           // binary longer than the buffer, or HEX extent beyond it
    LineWithoutColon, // a HEX line that does not begin with ':'
    MalformedLine,    // a HEX line too short, too long or with a non-hex digit
    OutsideWindow,    // HEX data outside the 128 KiB window from its start address
    RecordChecksum,   // a HEX record whose checksum byte does not match
    NoEndRecord,      // a HEX file without an end-of-file record
};

struct ImageLoadResult {
    ImageError error = ImageError::None;
    std::size_t line = 0; // 1-based HEX line of the error; 0 when not about a line

    explicit operator bool() const { return error == ImageError::None; }
};

// The text of the message box (captioned "Error") that a load failure shows
// the user, or nothing when the failure is silent in the window.
std::optional<std::string_view> MessageBoxText(ImageError error);

// One plain sentence for `result` that names `file`; the message box text
// itself for the failures that have one.
std::string ErrorSentence(const ImageLoadResult& result, std::string_view file);

} // namespace updater
