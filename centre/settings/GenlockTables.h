#pragma once
// Option tables of the genlock page: records of model byte, code byte and a
// 20-byte text padded with spaces; each table ends at the record whose model
// and code bytes are both 255.

#include "OptionTable.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace centre {

struct GenlockOption {
    std::uint8_t model;
    std::uint8_t code;
    PaddedText<20> text;
};

// The text of the first record of (model, code); nullopt when none has it.
std::optional<QString> GenlockModeText(std::uint8_t model, std::uint8_t mode);
std::optional<QString> TerminationText(std::uint8_t model, std::uint8_t termination);

} // namespace centre
