#pragma once
// How one line of a private-profile file reads. Internal to platform/profile.

#include <cstddef>
#include <string_view>

namespace profile::detail {

enum class LineKind {
    Blank,   // nothing but blanks
    Comment, // first non-blank character is ';'
    Section, // first non-blank character is '['
    Key,     // a non-empty name before the first '='
    Other,   // anything else; not a key
};

struct ProfileLine {
    LineKind kind = LineKind::Other;
    std::string_view name;      // section or key name, trimmed (views into the line)
    std::string_view value;     // key value, trimmed and unquoted
    std::size_t valueStart = 0; // key lines: offset of the first value character
};

// `line` carries no line end.
ProfileLine ClassifyLine(std::string_view line);

// Blanks are space, tab, vertical tab and form feed.
std::string_view TrimBlanks(std::string_view text);
bool IsBlank(char c);

// Names compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

} // namespace profile::detail
