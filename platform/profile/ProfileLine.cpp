/*
 * Decides what a single line means, and supplies the trimming and name comparison that the
 * document code shares. ClassifyLine works on views into the caller's line and copies nothing, so
 * its result is valid only as long as that text.
 */
#include "ProfileLine.h"

#include "Profile.h"

#include <algorithm>

namespace profile::detail {

namespace {

// Bytes outside A to Z pass unchanged, so the result does not depend on the locale and non-ASCII
// letters match only byte for byte.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// One pair of quotes goes when the first and last characters are the same
// quote character.
std::string_view Unquote(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front()) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

} // namespace

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    // Must agree with FoldedName: lookups compare this way, while SetValues and Entries match keys
    // by folded form.
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

ProfileLine ClassifyLine(std::string_view line) {
    const std::string_view trimmed = TrimBlanks(line);
    ProfileLine result;
    if (trimmed.empty()) {
        result.kind = LineKind::Blank;
    } else if (trimmed.front() == ';') {
        result.kind = LineKind::Comment;
    } else if (trimmed.front() == '[') {
        // Text after ']' is ignored; a header without ']' runs to the end.
        std::string_view inner = trimmed.substr(1);
        inner = inner.substr(0, inner.find(']'));
        result.kind = LineKind::Section;
        result.name = TrimBlanks(inner);
    } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
        // Positions are taken in the untrimmed line because WithValue cuts that same line at
        // valueStart. A line like "=5" has an empty name and stays Other.
        result.name = TrimBlanks(line.substr(0, equals));
        if (!result.name.empty()) {
            std::size_t start = equals + 1;
            while (start < line.size() && IsBlank(line[start])) {
                ++start;
            }
            result.kind = LineKind::Key;
            result.valueStart = start;
            // Trimming comes before unquoting, so blanks inside the quotes survive.
            result.value = Unquote(TrimBlanks(line.substr(start)));
        }
    }
    return result;
}

} // namespace profile::detail

namespace profile {

std::string FoldedName(std::string_view name) {
    std::string folded(name);
    std::ranges::transform(folded, folded.begin(), detail::LowerAscii);
    return folded;
}

} // namespace profile
