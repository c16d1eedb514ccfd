/*
 * Turns load errors into text. ErrorSentence asks MessageBoxText first and words just the
 * remaining errors itself, so a failure that has a box text reads the same in both places.
 */
#include "ImageError.h"

namespace updater {

std::optional<std::string_view> MessageBoxText(ImageError error) {
    switch (error) {
    case ImageError::TooBig:
        return "File size is too big";
    case ImageError::RecordChecksum:
        return "Check sum error!";
    default:
        return std::nullopt;
    }
}

std::string ErrorSentence(const ImageLoadResult& result, std::string_view file) {
    if (const auto text = MessageBoxText(result.error)) {
        return std::string(*text);
    }
    const std::string name(file);
    // This is "0" for errors that are not about a line; the cases below that print it get their
    // number from the HEX reader, which counts from 1.
    const std::string line = std::to_string(result.line);
    switch (result.error) {
    case ImageError::CannotOpen:
        return "Cannot open " + name + " as a file for reading.";
    case ImageError::ReadFailed:
        return "Cannot read all of " + name + ".";
    case ImageError::LineWithoutColon:
        return "Line " + line + " of " + name + " does not begin with ':'.";
    case ImageError::MalformedLine:
        return "Line " + line + " of " + name + " is not a complete Intel HEX record.";
    case ImageError::OutsideWindow:
        return "Line " + line + " of " + name +
               " places data more than 128 KiB above the image's start address.";
    case ImageError::NoEndRecord:
        return name + " has no Intel HEX end-of-file record.";
    // Success (None) would also end up here, so call this for failures.
    default:
        return "Cannot load " + name + ".";
    }
}

} // namespace updater
