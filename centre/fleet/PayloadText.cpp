/*
 * Builds quotable text from raw bytes: both quoting functions walk the text byte by byte into a
 * new string, share one escape writer and differ in which bytes they escape.
 */
#include "PayloadText.h"

#include <algorithm>
#include <cstdio>

namespace agent {
namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

void AppendEscape(std::string& out, unsigned char c) {
    // Backslash, x, two hex digits and the closing NUL: five bytes.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", c);
    out += escape;
}

} // namespace

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

std::string Excerpt(std::string_view text, std::size_t fullSize, std::size_t limit) {
    const std::string_view shown = text.substr(0, limit);
    std::string out;
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (IsControl(byte) || byte >= 0x80) {
            AppendEscape(out, byte);
        } else {
            out += c;
        }
    }
    // A `fullSize` below the text's own length is raised to it. With a limit of 32, a 256-byte
    // text sent as 5000 ends in "... (5000 bytes)".
    const std::size_t size = std::max(fullSize, text.size());
    if (size > shown.size()) {
        out += "... (" + std::to_string(size) + " bytes)";
    }
    return out;
}

// Backslashes and bytes from 0x80 up pass unchanged, so UTF-8 stays readable.
std::string OneLine(std::string_view line) {
    std::string out;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControl(byte)) {
            AppendEscape(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace agent
