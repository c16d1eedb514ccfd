/*
 * Formats SDK calls as text lines and records them. A CallLine gathers its pieces in one string,
 * and Result or HandleResult adds the ending and moves the string out. CallJournal::Append takes a
 * finished line, writes it to the file if one is named, then keeps it in a bounded deque from
 * which Lines copies.
 */
#include "CallJournal.h"

#include <algorithm>
#include <cstdio>

namespace trelda_sim {

namespace {

// A program that polls for days must not grow without end.
constexpr std::size_t kMaxMemoryLines = 100000;

// Every piece formatted here is one number: 32 characters always suffice.
template <typename... Args>
void AppendFormatted(std::string& text, const char* format, Args... args) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n > 0) {
        // snprintf returns the length it wanted to write, which can exceed the buffer; the limit
        // of 31 keeps the append within the characters really there, without the terminator.
        text.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
    }
}

} // namespace

void CallJournal::Append(std::string line) {
    if (!m_file.empty()) {
        // Opened per line so another process can follow the file and a
        // crash loses nothing.
        std::FILE* file = std::fopen(m_file.c_str(), "a");
        if (file != nullptr) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
            m_fileFailed = false;
        } else if (!m_fileFailed) {
            std::fprintf(stderr, "libTRELDA: cannot append to the call log %s\n", m_file.c_str());
            // Limits the message to one per run of failures; the next successful open clears the
            // flag.
            m_fileFailed = true;
        }
    }
    m_lines.push_back(std::move(line));
    if (m_lines.size() > kMaxMemoryLines) {
        m_lines.pop_front();
    }
}

std::vector<std::string> CallJournal::Lines() const {
    return {m_lines.begin(), m_lines.end()};
}

CallLine& CallLine::Handle(std::uint32_t handle) {
    AppendFormatted(m_text, " h=0x%08X", static_cast<unsigned>(handle));
    return *this;
}

CallLine& CallLine::Number(std::string_view key, std::uint32_t value) {
    // Writes the " key=" part, so key "code" with value 5 becomes " code=5".
    Empty(key);
    AppendFormatted(m_text, "%u", static_cast<unsigned>(value));
    return *this;
}

CallLine& CallLine::Bytes(std::string_view key, std::span<const std::uint8_t> bytes) {
    Empty(key);
    for (const std::uint8_t byte : bytes) {
        AppendFormatted(m_text, "%02X", static_cast<unsigned>(byte));
    }
    return *this;
}

CallLine& CallLine::Empty(std::string_view key) {
    m_text += ' ';
    m_text += key;
    m_text += '=';
    return *this;
}

std::string CallLine::Result(int result) {
    AppendFormatted(m_text, " -> %d", result);
    return std::move(m_text);
}

std::string CallLine::HandleResult(std::uint32_t handle) {
    AppendFormatted(m_text, " -> 0x%08X", static_cast<unsigned>(handle));
    return std::move(m_text);
}

} // namespace trelda_sim
