#pragma once
// The box's identification record: MORVIBOX property 254, index 0, 20 bytes.
// Byte 0 model id, 1 edition (0 the maker's own, 1 and 2 brand editions),
// 2 variant, 3 DIP flag 1, 4 DIP flag 2; bytes 5-19 are not used.

#include "BoxProtocol.h"
#include "BoxTypes.h"

#include <array>
#include <cstdint>
#include <optional>

namespace box {

inline constexpr std::uint8_t kIdentificationId = property::kIdentification;
inline constexpr std::uint8_t kIdentificationIndex = 0;
inline constexpr std::uint8_t kIdentificationLength = 20;

using IdentificationBytes = std::array<std::uint8_t, kIdentificationLength>;

struct Identification {
    std::uint8_t model = kModelNone;
    std::uint8_t edition = 0;
    std::uint8_t variant = 0;
    std::uint8_t dip1 = 0;
    std::uint8_t dip2 = 0;

    bool operator==(const Identification&) const = default;
};

Identification ParseIdentification(const IdentificationBytes& record);

// Reads the record with one TRELDA_GET_MORVIBOX_PROPERTY call; nullopt when
// the call does not return 1.
std::optional<Identification> ReadIdentification(BoxHandle handle);

} // namespace box
