#pragma once
// Private-profile (INI) files read and written with the semantics of the
// Windows private-profile functions, so files written by either side read
// alike on the other: section and key names match without
// regard to case (ASCII) and are trimmed, values are trimmed and lose one
// pair of matching quotes, ';' starts a comment only at the start of a line,
// a line without '=' is not a key, the first of two equal keys or sections
// wins, CR LF / LF / CR read alike. Lines before the first section belong to
// no section. Lengths are in bytes, as with the Windows ANSI functions.
//
// Unlike the Windows functions, which rewrite the file for every key, a
// ProfileDocument collects any number of changes and Save() replaces the
// file once, atomically (an unnamed temporary file in the same folder,
// flushed and synced, named and renamed over the old one, folder synced); on
// any error the old file is left whole, and a save cut short by a kill leaves
// no temporary file that the next save does not remove.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace profile {

// The largest file a ProfileDocument loads: far beyond any settings file,
// chip table or box state, and small enough that a runaway or wrong file
// cannot take the process's memory. Larger files are refused.
inline constexpr std::size_t kMaxProfileFileSize = 1024 * 1024;

class ProfileDocument {
public:
    ProfileDocument() = default;

    // Loads `path`. A file that is not there gives an empty document and
    // true; a file that exists but cannot be read, is not a regular file or
    // is larger than kMaxProfileFileSize gives an empty document and false,
    // with the reason in `error` when given (std::errc::file_too_large for
    // the size).
    bool Load(const std::filesystem::path& path, std::error_code* error = nullptr);
    // Parses text as the contents of a file (for tests and fuzzing). False,
    // and an empty document, for text larger than kMaxProfileFileSize.
    bool Parse(std::string_view text);

    // The value of `key` in `section`, trimmed and unquoted; nullopt when the
    // section or key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // The key names of `section` in file order (first occurrence of each);
    // empty when the section is missing.
    std::vector<std::string> KeyNames(std::string_view section) const;
    // Every key of `section` with its value, in file order (the first of two
    // equal keys wins), in one pass: for readers that want many keys of one
    // section, where Value() per key would scan the section each time.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;
    bool HasSection(std::string_view section) const;

    // Replaces the value of an existing key in place (the text up to the
    // value is kept), or appends the key after the last key line of its
    // section, or appends the section (no blank line before it, as Windows
    // writes it) at the end of the file. A value that would not read back as
    // given (blanks at either end, or a matching quote pair around it) is
    // written in double quotes. False, and nothing changed, for names and
    // values that would break the file's lines: an empty section or key, a
    // line break or NUL anywhere, ']' in the section, '=' in the key, a key
    // starting with ';' or '['.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    // SetValue for many keys of one section, in one pass over the section:
    // the text is the same as after SetValue for each entry in turn. False,
    // and nothing changed, when any entry would be refused.
    bool SetValues(std::string_view section,
                   std::span<const std::pair<std::string, std::string>> entries);

    // The document as file text. Lines we did not touch keep their text byte
    // for byte; every line ends with the file's own line end (the first one
    // found when parsing; LF for a new file), so a file of mixed line ends is
    // written with one style and a last line without a line end gains one. A
    // UTF-8 byte order mark at the start is kept.
    std::string Text() const;

    // Writes Text() to `path` atomically, keeping an existing file's
    // permission bits and, following a symbolic link, replacing the file it
    // points to. False (and the old file whole, no temporary file left) on
    // any error, described in `error` when given.
    bool Save(const std::filesystem::path& path, std::error_code* error = nullptr) const;

private:
    // One line without its line end: bytes [start, start + size) of m_text,
    // or, for a line written since the parse, m_written[start].
    struct Line {
        std::uint32_t start = 0;
        std::uint32_t size = 0;
    };
    static constexpr std::uint32_t kWrittenLine = UINT32_MAX;

    std::string_view LineText(std::size_t index) const;
    Line NewLine(std::string text);
    void ReplaceLine(std::size_t index, std::string text);
    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;

    // The text as read, kept whole; the lines point into it, so a large file
    // costs its own size and eight bytes a line.
    std::string m_text;
    std::vector<Line> m_lines;
    std::vector<std::string> m_written;
    std::string_view m_lineEnd = "\n";
    bool m_bByteOrderMark = false;
};

// The Windows-shaped entry points. `bufferSize` is the caller's buffer in
// characters including the terminating NUL; a value that does not fit is
// cut to bufferSize - 1 characters, as Windows cuts it (bufferSize 0 gives
// the empty string). A missing key, section or file, and a file that cannot
// be read, give `def` (also cut).
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, std::size_t bufferSize,
                                    const std::filesystem::path& file);

// All key names of `section`, as Windows returns them into a buffer of
// `bufferSize` characters: each name NUL-terminated, the list cut to fit
// (the last name cut so the list still ends in two NULs). Returned here as
// the names that survived the cut, the last one possibly shortened.
std::vector<std::string> GetPrivateProfileKeyNames(std::string_view section, std::size_t bufferSize,
                                                   const std::filesystem::path& file);

// Writes one key (load, SetValue, atomic Save). False when the file could
// not be read or written or the names or value are refused by SetValue; the
// old file is then unchanged. A file that is not there is created.
// Section and key names compare without regard to ASCII case; this is the
// form that equal names share (ASCII lower case).
std::string FoldedName(std::string_view name);

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::filesystem::path& file);

} // namespace profile
