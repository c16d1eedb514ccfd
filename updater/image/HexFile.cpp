#include "HexFile.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

namespace {

// The longest record (255 data bytes) is 521 characters; anything much longer
// is not a HEX line and is refused before it is held in memory.
constexpr std::size_t kMaxLineLength = 1024;
// ':' + count + address + type + checksum.
constexpr std::size_t kShortestRecord = 11;

enum class RecordType : std::uint8_t {
    Data = 0,
    EndOfFile = 1,
    ExtendedSegment = 2,
    ExtendedLinear = 4,
};

enum class AddressMode { None, Segment, Linear };

struct Record {
    std::uint8_t count = 0;
    std::uint16_t address = 0;
    std::uint8_t type = 0;
    std::string_view line;

    // The data byte at `index` (< count); the line was checked for it.
    std::uint8_t Byte(std::size_t index) const;
    std::uint8_t ChecksumByte() const { return Byte(count); }
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The value of the hex pair at `position`; the caller checked the digits.
std::uint8_t PairAt(std::string_view line, std::size_t position) {
    return static_cast<std::uint8_t>(HexDigit(line[position]) * 16 + HexDigit(line[position + 1]));
}

std::uint8_t Record::Byte(std::size_t index) const {
    return PairAt(line, 9 + 2 * index);
}

bool AllHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
}

enum class LineRead { Line, EndOfInput, TooLong };

// One line without its LF or CR LF, read no further than kMaxLineLength.
LineRead ReadLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* input = in.rdbuf();
    if (input == nullptr || input->sgetc() == std::char_traits<char>::eof()) {
        return LineRead::EndOfInput;
    }
    for (;;) {
        const auto c = input->sbumpc();
        if (c == std::char_traits<char>::eof() || c == '\n') {
            break;
        }
        if (line.size() == kMaxLineLength) {
            return LineRead::TooLong;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return LineRead::Line;
}

// Checks the whole record before any field of it is used.
ImageError ParseRecord(std::string_view line, Record& record) {
    if (line.empty() || line.front() != ':') {
        return ImageError::LineWithoutColon;
    }
    if (line.size() < kShortestRecord || !AllHexDigits(line.substr(1, 8))) {
        return ImageError::MalformedLine;
    }
    record.count = PairAt(line, 1);
    record.address = static_cast<std::uint16_t>(PairAt(line, 3) << 8 | PairAt(line, 5));
    record.type = PairAt(line, 7);
    record.line = line;
    const std::size_t length = kShortestRecord + 2 * std::size_t{record.count};
    if (line.size() < length || !AllHexDigits(line.substr(9, length - 9))) {
        return ImageError::MalformedLine;
    }
    const bool isExtension =
        record.type == static_cast<std::uint8_t>(RecordType::ExtendedSegment) ||
        record.type == static_cast<std::uint8_t>(RecordType::ExtendedLinear);
    if (isExtension && record.count < 2) {
        return ImageError::MalformedLine;
    }
    return ImageError::None;
}

// Tracks the extended address records of one pass.
class Addressing {
public:
    // Takes an extended address record; false for any other record.
    bool Take(const Record& record) {
        if (record.type == static_cast<std::uint8_t>(RecordType::ExtendedSegment)) {
            m_mode = AddressMode::Segment;
        } else if (record.type == static_cast<std::uint8_t>(RecordType::ExtendedLinear)) {
            m_mode = AddressMode::Linear;
        } else {
            return false;
        }
        m_extension = static_cast<std::uint32_t>(record.Byte(0) << 8 | record.Byte(1));
        return true;
    }

    // The full address of a data record; never wraps (at most 0xFFFFFFFF).
    std::uint64_t FullAddress(const Record& record) const {
        switch (m_mode) {
        case AddressMode::Segment:
            return record.address + std::uint64_t{m_extension} * 16;
        case AddressMode::Linear:
            return record.address + std::uint64_t{m_extension} * 65536;
        case AddressMode::None:
            break;
        }
        return record.address;
    }

private:
    AddressMode m_mode = AddressMode::None;
    std::uint32_t m_extension = 0;
};

// The checksum byte a record must carry: the two's complement of the sum of
// count, address bytes, type and data.
std::uint8_t ExpectedChecksum(const Record& record) {
    unsigned sum = record.count + (record.address >> 8) + (record.address & 0xFF) + record.type;
    for (std::size_t i = 0; i < record.count; ++i) {
        sum += record.Byte(i);
    }
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

// Reads the lines of `in` one record at a time until `visit` says stop or
// fails, or the input ends.
template <typename Visit>
ImageLoadResult ForEachRecord(std::istream& in, Visit visit, bool& sawEnd) {
    std::string line;
    std::size_t lineNumber = 0;
    sawEnd = false;
    for (;;) {
        const LineRead read = ReadLine(in, line);
        if (read == LineRead::EndOfInput) {
            return {};
        }
        ++lineNumber;
        Record record;
        const ImageError error =
            read == LineRead::TooLong ? ImageError::MalformedLine : ParseRecord(line, record);
        if (error != ImageError::None) {
            return {error, lineNumber};
        }
        if (record.type == static_cast<std::uint8_t>(RecordType::EndOfFile)) {
            sawEnd = true;
            return {};
        }
        if (const ImageError visited = visit(record); visited != ImageError::None) {
            return {visited, lineNumber};
        }
    }
}

} // namespace

ImageLoadResult ParseHexImage(std::istream& in, std::span<std::uint8_t> buffer,
                              ImageRecord& record) {
    // Pass 1: the extent of the data.
    Addressing addressing;
    std::optional<std::uint64_t> lowest;
    std::uint64_t end = 0;
    bool sawEnd = false;
    ImageLoadResult result = ForEachRecord(
        in,
        [&](const Record& hex) {
            if (addressing.Take(hex) || hex.type != static_cast<std::uint8_t>(RecordType::Data)) {
                return ImageError::None;
            }
            const std::uint64_t address = addressing.FullAddress(hex);
            lowest = std::min(lowest.value_or(address), address);
            end = std::max(end, address + hex.count);
            return ImageError::None;
        },
        sawEnd);
    if (!result) {
        return result;
    }
    const std::uint64_t start = lowest.value_or(0);
    const std::uint64_t size = lowest ? end - start : 0;
    record.startAddress = static_cast<std::uint32_t>(start);
    record.size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()));
    if (!sawEnd) {
        return {ImageError::NoEndRecord, 0};
    }

    // Pass 2: the data, relative to the start address; gaps stay 0.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    in.clear();
    in.seekg(0);
    if (!in) {
        return {ImageError::CannotOpen, 0};
    }
    addressing = Addressing{};
    result = ForEachRecord(
        in,
        [&](const Record& hex) {
            const bool isExtension = addressing.Take(hex);
            if (!isExtension && hex.type != static_cast<std::uint8_t>(RecordType::Data)) {
                return ImageError::None;
            }
            if (!isExtension) {
                const std::uint64_t address = addressing.FullAddress(hex);
                if (address < start || address - start >= buffer.size() ||
                    address - start + hex.count > buffer.size()) {
                    return ImageError::OutsideWindow;
                }
                const std::size_t offset = static_cast<std::size_t>(address - start);
                for (std::size_t i = 0; i < hex.count; ++i) {
                    buffer[offset + i] = hex.Byte(i);
                }
            }
            // A wrong extended address record would move the data silently,
            // so it is checked like the data records.
            return hex.ChecksumByte() == ExpectedChecksum(hex) ? ImageError::None
                                                               : ImageError::RecordChecksum;
        },
        sawEnd);
    if (!result) {
        return result;
    }
    if (!sawEnd) {
        return {ImageError::NoEndRecord, 0};
    }
    return {};
}

ImageLoadResult ParseHexFile(const std::filesystem::path& path, std::span<std::uint8_t> buffer,
                             ImageRecord& record) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {ImageError::CannotOpen, 0};
    }
    return ParseHexImage(in, buffer, record);
}

} // namespace updater
