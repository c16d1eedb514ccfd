#pragma once
// Option tables of the audio page. Texts are fixed-width fields padded with
// spaces; each table ends at its first record with code 255.

#include "OptionTable.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace centre {

struct MuteOption {
    std::uint8_t code;
    PaddedText<16> text;
};

struct LevelStandardOption {
    std::uint8_t model;
    std::uint8_t code;
    PaddedText<16> text;
};

// 24-byte records: model, context, code, text, device byte.
struct AudioSourceOption {
    std::uint8_t model;
    std::uint8_t context;
    std::uint8_t code;
    PaddedText<20> text;
    std::uint8_t device;
};

// The text of the first record with this code (and model); nullopt when no
// record has it.
std::optional<QString> MuteText(std::uint8_t code);
std::optional<QString> LevelStandardText(std::uint8_t model, std::uint8_t code);
std::optional<QString> AudioSourceText(std::uint8_t model, std::uint8_t code);

} // namespace centre
