#pragma once
// What a user can reach on a page: the rows' values the page can be brought
// to from its records as loaded by pressing the rows' buttons (each press
// changes the records as the page's button does, with its couplings: a
// format step pulling "YUV420" back, the reference filter skipping formats).
// A value the row already holds is always reached: Apply writes it back.

#include "SettingKeys.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace centre::settings {

// A row a user sets, to an option's code.
struct WantedRow {
    const KeyInfo* key;
    std::uint8_t code;
};

// The records a user reaches from `from` with the buttons of `rows` (option
// keys of one page group), fewest presses first, `from` itself first.
std::vector<PageRecords> ReachableRecords(const PageRecords& from,
                                          std::span<const KeyInfo* const> rows);

// The settable codes an option key's row can be stepped to now, on its own.
std::vector<std::uint8_t> AllowedCodes(const KeyInfo& key, const PageRecords& records);

// The records once the rows show the wanted codes, pressing only their
// buttons: the rows not wanted keep their values where the page can keep
// them, else the fewest presses decide. nullopt when the page cannot show
// the wanted codes together.
std::optional<PageRecords> Reach(const PageRecords& from, const std::vector<WantedRow>& wanted);

} // namespace centre::settings
