#pragma once
// printf-style formatting into a std::string, for the trace lines and error
// sentences whose texts are given as printf formats.

#include <string>

namespace updater {

// The formatted text, cut at 511 characters.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace updater
