#include "Profile.h"

#include "AtomicFile.h"
#include "ProfileLine.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace profile {

using detail::ClassifyLine;
using detail::LineKind;
using detail::ProfileLine;
using detail::SameName;
using detail::TrimBlanks;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The first section header named `section`; later ones of the same name are
// never read nor written.
std::optional<std::size_t> FindSection(const std::vector<std::string>& lines,
                                       std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ProfileLine line = ClassifyLine(lines[i]);
        if (line.kind == LineKind::Section && SameName(line.name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

// One past the last line of the section whose header is at `header`.
std::size_t SectionEnd(const std::vector<std::string>& lines, std::size_t header) {
    std::size_t end = header + 1;
    while (end < lines.size() && ClassifyLine(lines[end]).kind != LineKind::Section) {
        ++end;
    }
    return end;
}

bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names and values that would read back as something else, or split the
// line, cannot be written.
bool CanWrite(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        HasLineBreakOrNul(value)) {
        return false;
    }
    return section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           key.front() != ';' && key.front() != '[';
}

// The reader trims the value and drops one pair of matching quotes; a value
// that would lose something that way is put in double quotes.
std::string ValueAsWritten(std::string_view value) {
    const bool loosesBlanks = TrimBlanks(value).size() != value.size();
    const bool loosesQuotes = value.size() >= 2 &&
                              (value.front() == '"' || value.front() == '\'') &&
                              value.back() == value.front();
    if (loosesBlanks || loosesQuotes) {
        return "\"" + std::string(value) + "\"";
    }
    return std::string(value);
}

} // namespace

bool ProfileDocument::Load(const std::filesystem::path& path) {
    Parse({});
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return true;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return false;
    }
    Parse(text);
    return true;
}

void ProfileDocument::Parse(std::string_view text) {
    m_lines.clear();
    m_lineEnd = "\n";
    m_bByteOrderMark = text.starts_with(kByteOrderMark);
    if (m_bByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    bool lineEndSeen = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        const bool crLf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (!lineEndSeen) {
            m_lineEnd = crLf ? "\r\n" : std::string(1, text[i]);
            lineEndSeen = true;
        }
        m_lines.emplace_back(text.substr(start, i - start));
        if (crLf) {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        m_lines.emplace_back(text.substr(start));
    }
}

std::optional<std::string> ProfileDocument::Value(std::string_view section,
                                                  std::string_view key) const {
    key = TrimBlanks(key);
    const std::optional<std::size_t> header = FindSection(m_lines, TrimBlanks(section));
    if (!header) {
        return std::nullopt;
    }
    const std::size_t end = SectionEnd(m_lines, *header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const ProfileLine line = ClassifyLine(m_lines[i]);
        if (line.kind == LineKind::Key && SameName(line.name, key)) {
            return std::string(line.value);
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>>
ProfileDocument::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const std::optional<std::size_t> header = FindSection(m_lines, TrimBlanks(section));
    if (!header) {
        return entries;
    }
    std::unordered_set<std::string> seen;
    const std::size_t end = SectionEnd(m_lines, *header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const ProfileLine line = ClassifyLine(m_lines[i]);
        if (line.kind == LineKind::Key && seen.insert(FoldedName(line.name)).second) {
            entries.emplace_back(line.name, line.value);
        }
    }
    return entries;
}

std::vector<std::string> ProfileDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    for (auto& [name, value] : Entries(section)) {
        names.push_back(std::move(name));
    }
    return names;
}

bool ProfileDocument::HasSection(std::string_view section) const {
    return FindSection(m_lines, TrimBlanks(section)).has_value();
}

bool ProfileDocument::SetValue(std::string_view section, std::string_view key,
                               std::string_view value) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    if (!CanWrite(section, key, value)) {
        return false;
    }
    const std::string written = ValueAsWritten(value);
    const std::optional<std::size_t> header = FindSection(m_lines, section);
    if (!header) {
        m_lines.push_back("[" + std::string(section) + "]");
        m_lines.push_back(std::string(key) + "=" + written);
        return true;
    }
    const std::size_t end = SectionEnd(m_lines, *header);
    std::size_t insertAt = *header + 1;
    for (std::size_t i = *header + 1; i < end; ++i) {
        const ProfileLine line = ClassifyLine(m_lines[i]);
        if (line.kind != LineKind::Key) {
            continue;
        }
        if (SameName(line.name, key)) {
            // Indentation, the key's own spelling and the blanks around '='
            // stay as they were; only the value changes.
            m_lines[i] = m_lines[i].substr(0, line.valueStart) + written;
            return true;
        }
        insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   std::string(key) + "=" + written);
    return true;
}

std::string ProfileDocument::Text() const {
    std::string text = m_bByteOrderMark ? std::string(kByteOrderMark) : std::string();
    for (const std::string& line : m_lines) {
        text += line;
        text += m_lineEnd;
    }
    return text;
}

bool ProfileDocument::Save(const std::filesystem::path& path, std::error_code* error) const {
    const std::error_code result = detail::ReplaceFileAtomically(path, Text());
    if (error != nullptr) {
        *error = result;
    }
    return !result;
}

} // namespace profile
