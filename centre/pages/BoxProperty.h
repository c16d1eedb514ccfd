#pragma once
// MORVIBOX property reads and writes as the pages make them: a read counts
// only when the SDK returns 1 and fills exactly the requested bytes; the
// result of a write is not looked at.

#include "centre/box/BoxTypes.h"
#include "centre/box/TreldaSdk.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace centre {

// Reads property (id, index) with the length of `bytes`; on failure `bytes`
// is left as it was and false is returned.
template <std::size_t N>
bool ReadProperty(box::BoxHandle handle, std::uint8_t id, std::uint8_t index,
                  std::array<std::uint8_t, N>& bytes) {
    static_assert(N > 0 && N <= 255, "a property length is one byte");
    std::array<std::uint8_t, N> read = bytes;
    if (TRELDA_GET_MORVIBOX_PROPERTY(handle, id, index, static_cast<std::uint8_t>(N),
                                     read.data()) != box::kSdkSuccess) {
        return false;
    }
    bytes = read;
    return true;
}

// Writes `bytes` to property (id, index); the SDK's answer is ignored.
template <std::size_t N>
void WriteProperty(box::BoxHandle handle, std::uint8_t id, std::uint8_t index,
                   std::array<std::uint8_t, N> bytes) {
    static_assert(N > 0 && N <= 255, "a property length is one byte");
    TRELDA_SET_MORVIBOX_PROPERTY(handle, id, index, static_cast<std::uint8_t>(N), bytes.data());
}

} // namespace centre
