#pragma once
// The box's register set as the configuration page saves it: registers 0-27,
// then 0x500-0x5C7, 228 in all, in that order. Each is saved as one entry,
// register number x 256 + the low byte of its value.

#include <array>
#include <cstddef>
#include <cstdint>

namespace centre {

inline constexpr std::size_t kConfigRegisterCount = 28 + (0x5C7 - 0x500 + 1);

inline constexpr std::array<std::uint16_t, kConfigRegisterCount> kConfigRegisters = [] {
    std::array<std::uint16_t, kConfigRegisterCount> registers{};
    std::size_t entry = 0;
    for (std::uint16_t reg = 0; reg <= 27; ++reg) {
        registers[entry++] = reg;
    }
    for (std::uint16_t reg = 0x500; reg <= 0x5C7; ++reg) {
        registers[entry++] = reg;
    }
    return registers;
}();

// One saved entry: register x 256 + low byte of the value (32 bits).
constexpr std::uint32_t ConfigEntry(std::uint16_t reg, std::uint16_t value) {
    return (std::uint32_t{reg} << 8) + (value & 0xFFu);
}

// What an entry writes back: the register (bits 8-23) and the low byte.
constexpr std::uint16_t EntryRegister(std::uint32_t entry) {
    return static_cast<std::uint16_t>(entry >> 8);
}
constexpr std::uint16_t EntryValue(std::uint32_t entry) {
    return static_cast<std::uint16_t>(entry & 0xFFu);
}

} // namespace centre
