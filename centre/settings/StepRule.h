#pragma once
// The ">>" rule of the option rows.

#include <cstdint>

namespace centre {

// A row's byte after one ">>": byte + 1 in 8-bit arithmetic, and the first
// option again when that is above the last one.
constexpr std::uint8_t NextOption(std::uint8_t byte, std::uint8_t first, std::uint8_t last) {
    const auto next = static_cast<std::uint8_t>(byte + 1);
    return next > last ? first : next;
}

} // namespace centre
