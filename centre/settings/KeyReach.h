#pragma once
// What a user can reach on a page: the rows' values the page can be brought
// to from its records as loaded, by pressing the page's own buttons, each
// press changing the records as the page's button does, with its couplings
// (a format step pulling "YUV420" back, the reference filter skipping
// formats, "HDMI" passed over for a VGA input). Nothing else decides: a
// value the row already holds is reached with no press (Apply writes it
// back), a value the buttons never land on is not reached, and a value that
// only a detour over another row reaches ("YUV420" beside a 4096x2160
// format: the format stepped into 3840x2160 and back) is reached when the
// detour leaves the other rows as they were.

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

// The option keys of a page group whose buttons a user may press.
std::vector<const KeyInfo*> PageRows(KeyGroup group);

// The codes an option key's row can be brought to now, named alone: in the
// order of the key's choices, then codes the row holds that no choice has.
// None for a read-only key.
std::vector<std::uint8_t> AllowedCodes(const KeyInfo& key, const PageRecords& records);

// The records once the rows show the wanted codes: with every button of the
// page, leaving the rows not wanted as they were; failing that, with the
// wanted rows' own buttons alone, the fewest presses deciding what their
// couplings change. nullopt when the page cannot show the wanted codes
// together.
std::optional<PageRecords> Reach(const PageRecords& from, const std::vector<WantedRow>& wanted);

} // namespace centre::settings
