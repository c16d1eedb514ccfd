#pragma once
// What a key takes now, with the box as it is (BoxSession::Allowed), and
// what a front that shows a key as a control makes of it: whether a set can
// take anything now (the Ember+ tree's access) and a number's range now (the
// Ember+ tree's limits, discovery's number controls). The fronts read it
// here, so that none of them works it out again.

#include "SettingKeys.h"

#include <cstdint>
#include <span>
#include <vector>

namespace centre::settings {

// What a key takes now, for the key catalogue's listing.
struct KeyAllowed {
    const KeyInfo* key = nullptr;
    std::vector<std::uint8_t> codes; // an option's codes
    int minimum = 0;                 // a number's range
    int maximum = 0;
};

// A number key's range: from `minimum` to `maximum`, both included.
struct NumberRange {
    int minimum = 0;
    int maximum = 0;
};

// `key`'s entry in `allowed`; nullptr when it has none (no box answers).
const KeyAllowed* AllowedOf(const KeyInfo& key, std::span<const KeyAllowed> allowed);

// Whether a set can take some value of `key` now, `now` being its entry
// (nullptr without a box): never for a key nobody may set; without a box,
// always for one a user may; with one, an option while the page reaches one
// of its codes and a number while its range is not empty.
bool SettableNow(const KeyInfo& key, const KeyAllowed* now);

// The range a number key takes now: the box's, or the widest without a box.
NumberRange RangeNow(const KeyInfo& key, const KeyAllowed* now);

} // namespace centre::settings
