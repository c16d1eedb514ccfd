#pragma once
// Option tables of the setting page: a code byte and a 16-byte text padded
// with spaces; each table ends at its first record with code 255.

#include "OptionTable.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace centre {

struct SettingOption {
    std::uint8_t code;
    PaddedText<16> text;
};

std::span<const SettingOption> OsdHideOptions();
std::span<const SettingOption> NoSignalOptions();
std::span<const SettingOption> FunctionLockOptions();

// The text of the first record with this code; nullopt when none has it.
std::optional<QString> SettingOptionText(std::span<const SettingOption> table, std::uint8_t code);

} // namespace centre
