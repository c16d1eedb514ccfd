/*
 * Keeps a profile file as one text buffer plus a table of line records, answers lookups by
 * classifying those lines on demand, and records changes as whole new lines. Load fills the
 * document through Parse; the lookups find a header with FindSection and scan up to SectionEnd.
 * SetValue goes through SetValues, which checks its entries first, puts new text in m_written and
 * leaves m_text alone. Save hands the result of Text to the atomic replacement. No index of
 * sections or keys outlives a call, so a lookup starts again from the first line.
 */
#include "Profile.h"

#include "AtomicFile.h"
#include "ProfileLine.h"

#include <cerrno>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

namespace profile {

using detail::ClassifyLine;
using detail::LineKind;
using detail::ProfileLine;
using detail::SameName;
using detail::TrimBlanks;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLf = "\n";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCr = "\r";

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would stop before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names and values that would read back as something else, or split the
// line, cannot be written.
bool CanWrite(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        HasLineBreakOrNul(value)) {
        return false;
    }
    // Each refused character would change how the line reads: section "a]b" would come back as
    // "a", key "a=b" with value 1 as key "a" with value "b=1". The front() tests rely on the
    // empty-key check above and on the caller having trimmed the key.
    return section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           key.front() != ';' && key.front() != '[';
}

// The reader trims the value and drops one pair of matching quotes; a value
// that would lose something that way is put in double quotes.
std::string ValueAsWritten(std::string_view value) {
    const bool losesBlanks = TrimBlanks(value).size() != value.size();
    // A value already in matching quotes gets a second pair, because the reader strips only one:
    // "x" with its quotes is stored as ""x"" and reads back as "x", quotes included. A lone quote
    // character is too short to be a pair and is written plain.
    const bool losesQuotes = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                             value.back() == value.front();
    std::string written;
    written.reserve(value.size() + 2);
    if (losesBlanks || losesQuotes) {
        written += '"';
        written += value;
        written += '"';
    } else {
        written += value;
    }
    return written;
}

// `head` followed by `tail`, as one new line.
std::string Joined(std::string_view head, char middle, std::string_view tail) {
    std::string line;
    line.reserve(head.size() + 1 + tail.size());
    line += head;
    line += middle;
    line += tail;
    return line;
}

// A key line with a new value: indentation, the key's own spelling and the
// blanks around '=' stay as they were.
std::string WithValue(std::string_view keyLine, std::string_view written) {
    // For "  Port = 1" valueStart is 9, so the first nine characters stay and only the value
    // changes. Whatever followed the old value, such as trailing blanks, is dropped.
    const std::size_t valueStart = ClassifyLine(keyLine).valueStart;
    std::string line;
    line.reserve(valueStart + written.size());
    line += keyLine.substr(0, valueStart);
    line += written;
    return line;
}

std::string SectionHeader(std::string_view section) {
    std::string line;
    line.reserve(section.size() + 2);
    line += '[';
    line += section;
    line += ']';
    return line;
}

// Reads at most `limit` + 1 bytes, so a file that grew past the limit after
// its size was looked at is still refused.
std::error_code ReadAtMost(const std::filesystem::path& path, std::size_t limit,
                           std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The stream gives no reason for a failed open, so errno is used, which Load sets to 0
        // just before; EACCES stands in when it is still 0, since a zero code would mean success.
        return {errno != 0 ? errno : EACCES, std::generic_category()};
    }
    text.resize(limit + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here; only
    // badbit means a real read error.
    if (in.bad()) {
        return std::make_error_code(std::errc::io_error);
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) {
        return std::make_error_code(std::errc::file_too_large);
    }
    return {};
}

} // namespace

bool ProfileDocument::Load(const std::filesystem::path& path, std::error_code* error) {
    // Empties the document first, so each failing path below leaves it empty instead of holding an
    // earlier file.
    Parse({});
    std::error_code result;
    const std::filesystem::file_status status = std::filesystem::status(path, result);
    if (status.type() == std::filesystem::file_type::not_found) {
        result.clear();
    } else if (status.type() == std::filesystem::file_type::directory) {
        result = std::make_error_code(std::errc::is_a_directory);
    } else if (status.type() != std::filesystem::file_type::regular) {
        // When status() itself failed, its error is kept; invalid_argument is for paths that do
        // exist but are something else, such as a pipe or device.
        if (!result) {
            result = std::make_error_code(std::errc::invalid_argument);
        }
    } else {
        const std::uintmax_t size = std::filesystem::file_size(path, result);
        if (!result && size > kMaxProfileFileSize) {
            result = std::make_error_code(std::errc::file_too_large);
        }
        std::string text;
        if (!result) {
            errno = 0;
            result = ReadAtMost(path, kMaxProfileFileSize, text);
        }
        if (!result) {
            // The result can be ignored: ReadAtMost has already held the text to the limit that
            // Parse checks.
            Parse(text);
        }
    }
    if (error != nullptr) {
        *error = result;
    }
    return !result;
}

bool ProfileDocument::Parse(std::string_view text) {
    m_text.clear();
    m_lines.clear();
    m_written.clear();
    m_lineEnd = kLf;
    // The mark is taken off before the lines are cut, so a header right after it still begins with
    // '[' and is recognised. Text() puts it back.
    m_bByteOrderMark = text.starts_with(kByteOrderMark);
    if (m_bByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    // This limit also keeps every offset and size far below UINT32_MAX, so the casts in addLine
    // lose nothing and no parsed line can have the size kWrittenLine.
    if (text.size() > kMaxProfileFileSize) {
        m_bByteOrderMark = false;
        return false;
    }
    m_text = text;
    bool lineEndSeen = false;
    std::size_t start = 0;
    const auto addLine = [&](std::size_t end) {
        m_lines.push_back(
            {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start)});
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        // CR LF counts as one line end. In "a\r\nb" the first line is bytes 0 to 1, the LF is
        // skipped and the next line starts at 3.
        const bool crLf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (!lineEndSeen) {
            m_lineEnd = crLf ? kCrLf : (text[i] == '\r' ? kCr : kLf);
            lineEndSeen = true;
        }
        addLine(i);
        if (crLf) {
            ++i;
        }
        start = i + 1;
    }
    // Only a last line without a line end is left to add here; text that ends in a line end gets
    // no extra empty line, or each save would add one.
    if (start < text.size()) {
        addLine(text.size());
    }
    return true;
}

std::string_view ProfileDocument::LineText(std::size_t index) const {
    // The view points into m_text or m_written. NewLine may reallocate m_written, so don't hold a
    // view across it.
    const Line line = m_lines[index];
    if (line.size == kWrittenLine) {
        return m_written[line.start];
    }
    return std::string_view(m_text).substr(line.start, line.size);
}

ProfileDocument::Line ProfileDocument::NewLine(std::string text) {
    m_written.push_back(std::move(text));
    return {static_cast<std::uint32_t>(m_written.size() - 1), kWrittenLine};
}

void ProfileDocument::ReplaceLine(std::size_t index, std::string text) {
    const Line line = m_lines[index];
    // A line that already lives in m_written reuses its slot, so setting the same key again and
    // again does not grow the vector.
    if (line.size == kWrittenLine) {
        m_written[line.start] = std::move(text);
    } else {
        m_lines[index] = NewLine(std::move(text));
    }
}

// The first section header named `section`; later ones of the same name are
// never read nor written.
std::optional<std::size_t> ProfileDocument::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const ProfileLine line = ClassifyLine(LineText(i));
        if (line.kind == LineKind::Section && SameName(line.name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

// One past the last line of the section whose header is at `header`.
std::size_t ProfileDocument::SectionEnd(std::size_t header) const {
    std::size_t end = header + 1;
    // Any header ends the section, even one that repeats the same name, so keys under a repeated
    // header are not reached.
    while (end < m_lines.size() && ClassifyLine(LineText(end)).kind != LineKind::Section) {
        ++end;
    }
    return end;
}

std::optional<std::string> ProfileDocument::Value(std::string_view section,
                                                  std::string_view key) const {
    key = TrimBlanks(key);
    const std::optional<std::size_t> header = FindSection(TrimBlanks(section));
    if (!header) {
        return std::nullopt;
    }
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const ProfileLine line = ClassifyLine(LineText(i));
        if (line.kind == LineKind::Key && SameName(line.name, key)) {
            return std::string(line.value);
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>>
ProfileDocument::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const std::optional<std::size_t> header = FindSection(TrimBlanks(section));
    if (!header) {
        return entries;
    }
    std::unordered_set<std::string> seen;
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const ProfileLine line = ClassifyLine(LineText(i));
        // Names are compared in folded form, so "Port" followed by "PORT" yields one entry, with
        // the first line's spelling and value.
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
    return FindSection(TrimBlanks(section)).has_value();
}

bool ProfileDocument::SetValue(std::string_view section, std::string_view key,
                               std::string_view value) {
    // The entry is a local copy that the one-element span points at; it lives until SetValues
    // returns.
    const std::pair<std::string, std::string> entry{key, value};
    return SetValues(section, {&entry, 1});
}

bool ProfileDocument::SetValues(std::string_view section,
                                std::span<const std::pair<std::string, std::string>> entries) {
    section = TrimBlanks(section);
    // All entries are checked before the first change, which is what makes a refusal leave the
    // document as it was.
    for (const auto& [key, value] : entries) {
        if (!CanWrite(section, TrimBlanks(key), value)) {
            return false;
        }
    }
    const std::optional<std::size_t> header = FindSection(section);
    std::size_t insertAt = m_lines.size();
    // Where each key of the section is: a line of the document, or one of
    // the lines added below.
    struct Place {
        bool added = false;
        std::size_t index = 0;
    };
    std::unordered_map<std::string, Place> places;
    std::vector<Line> added;
    if (!header) {
        added.push_back(NewLine(SectionHeader(section)));
    } else {
        const std::size_t end = SectionEnd(*header);
        insertAt = *header + 1;
        // The first of equal keys is the one remembered, matching what Value() reads, while
        // insertAt moves past every key line, repeats included. With lines "[a]", "x=1", "; note",
        // "[b]" a new key goes in at index 2, before the comment. A section without keys takes it
        // right after its header.
        for (std::size_t i = *header + 1; i < end; ++i) {
            const ProfileLine line = ClassifyLine(LineText(i));
            if (line.kind == LineKind::Key) {
                places.try_emplace(FoldedName(line.name), Place{false, i});
                insertAt = i + 1;
            }
        }
    }
    for (const auto& [name, value] : entries) {
        const std::string_view key = TrimBlanks(name);
        const std::string written = ValueAsWritten(value);
        // added.size() is the index the new line will get if the key is new. When the section is
        // new too, its header holds index 0 and the first key gets 1.
        const auto [place, isNew] = places.try_emplace(FoldedName(key), Place{true, added.size()});
        if (isNew) {
            added.push_back(NewLine(Joined(key, '=', written)));
        } else if (place->second.added) {
            // The key came earlier in the same call and its line is not in m_lines yet, so its
            // text is changed in m_written. Entries "A"=1 and "a"=2 leave the single line "A=2".
            std::string& line = m_written[added[place->second.index].start];
            line = WithValue(line, written);
        } else {
            const std::size_t index = place->second.index;
            ReplaceLine(index, WithValue(LineText(index), written));
        }
    }
    // Inserted last and in one go: the indexes in `places` refer to m_lines as it was before, and
    // an earlier insertion would shift the lines behind it.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(),
                   added.end());
    return true;
}

std::string ProfileDocument::Text() const {
    std::string text;
    if (m_bByteOrderMark) {
        text += kByteOrderMark;
    }
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        text += LineText(i);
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
