#pragma once
// The record of SDK calls: one text line per call, kept in memory and, when
// a file is named, appended to it as the call happens. Line format:
//   NAME key=value key=value -> RESULT
// numbers decimal, the handle as h=0x%08X, byte buffers as data= with
// upper-case hex pairs and no separators.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trelda_sim {

class CallJournal {
public:
    void Append(std::string line);
    std::vector<std::string> Lines() const;
    void Clear() { m_lines.clear(); }
    void SetFile(std::filesystem::path path) { m_file = std::move(path); }

private:
    std::deque<std::string> m_lines;
    std::filesystem::path m_file;
    bool m_fileFailed = false;
};

// Builds one line; Hex/Number/Handle append " key=value".
class CallLine {
public:
    explicit CallLine(std::string_view operation) : m_text(operation) {}
    CallLine& Handle(std::uint32_t handle);
    CallLine& Number(std::string_view key, std::uint32_t value);
    CallLine& Bytes(std::string_view key, std::span<const std::uint8_t> bytes);
    CallLine& Empty(std::string_view key); // "key=" for a value not returned
    // End the line (the builder is spent afterwards).
    std::string Result(int result);
    std::string HandleResult(std::uint32_t handle);

private:
    std::string m_text;
};

} // namespace trelda_sim
