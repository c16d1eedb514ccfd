#include "SettingTables.h"

#include <array>

namespace centre {

namespace {

constexpr std::array<SettingOption, 3> kOsdHide = {{
    {1, "Enable"},
    {0, "Disable"},
    {kEndOfTable, ""},
}};

constexpr std::array<SettingOption, 4> kNoSignal = {{
    {1, "Blue Screen"},
    {0, "Black Screen"},
    {2, "Disable Output"},
    {kEndOfTable, ""},
}};

constexpr std::array<SettingOption, 3> kFunctionLock = {{
    {1, "Locked"},
    {0, "Un-Locked"},
    {kEndOfTable, ""},
}};

} // namespace

std::span<const SettingOption> OsdHideOptions() {
    return kOsdHide;
}

std::span<const SettingOption> NoSignalOptions() {
    return kNoSignal;
}

std::span<const SettingOption> FunctionLockOptions() {
    return kFunctionLock;
}

std::optional<QString> SettingOptionText(std::span<const SettingOption> table, std::uint8_t code) {
    const SettingOption* record = FindRecord(
        table, [](const SettingOption& r) { return r.code; },
        [code](const SettingOption& r) { return r.code == code; });
    if (record == nullptr) {
        return std::nullopt;
    }
    return record->text.Text();
}

} // namespace centre
