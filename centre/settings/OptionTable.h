#pragma once
// Option tables: read-only arrays of fixed-size records holding a key (a
// model byte where the table serves several models, then an index or code),
// a text padded on the right with spaces to a fixed width, and for some a
// device code. A table ends at its first record whose key byte is 255, or at
// its last record when it has no end record.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace centre {

constexpr std::uint8_t kEndOfTable = 255;

// A fixed-width text field of N bytes: the text, padded with spaces to N - 1
// characters and ended by a NUL, as the records keep it.
template <std::size_t N> struct PaddedText {
    std::array<char, N> bytes{};

    consteval PaddedText(const char* text) {
        std::size_t i = 0;
        for (; text[i] != '\0' && i < N - 1; ++i) {
            bytes[i] = text[i];
        }
        for (; i < N - 1; ++i) {
            bytes[i] = ' ';
        }
        bytes[N - 1] = '\0';
    }

    // The text as the page shows it, padding included.
    QString Text() const {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(N - 1));
    }
};

// The first record, before the end record, for which `matches` is true;
// nullptr when there is none. `key` gives the byte that marks the end (255).
template <typename Record, typename Key, typename Pred>
const Record* FindRecord(std::span<const Record> table, Key key, Pred matches) {
    for (const Record& record : table) {
        if (key(record) == kEndOfTable) {
            return nullptr;
        }
        if (matches(record)) {
            return &record;
        }
    }
    return nullptr;
}

} // namespace centre
