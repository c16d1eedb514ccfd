// What the fronts make of what a key takes now: whether a set can take
// anything (the Ember+ tree's access) and a number's range (the tree's
// limits, discovery's number controls), with and without a box.

#include "KeyAllowed.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace centre::settings {
namespace {

using test_support::PrintTo;

// What the box allows of one key of the catalogue; no entry: no box.
struct AllowedCase {
    const char* name;
    std::string key;
    std::optional<KeyAllowed> now; // its key filled in from `key`
    bool settable;
    NumberRange range; // a number's; {0, 0} for the others
};

class WhatAKeyTakesNow : public testing::TestWithParam<AllowedCase> {};

TEST_P(WhatAKeyTakesNow, FollowsWhatTheBoxAllows) {
    const AllowedCase& row = GetParam();
    const KeyInfo* key = FindKey(row.key);
    ASSERT_NE(key, nullptr);
    std::vector<KeyAllowed> allowed;
    if (row.now) {
        allowed.push_back(*row.now);
        allowed.back().key = key;
    }
    // Another key's entry is never taken for this one's.
    allowed.push_back({FindKey("picture.brightness"), {}, 5, 6});
    const KeyAllowed* now = AllowedOf(*key, allowed);
    EXPECT_EQ(now != nullptr, row.now.has_value());
    EXPECT_EQ(SettableNow(*key, now), row.settable);
    if (key->kind == KeyKind::Number) {
        const NumberRange range = RangeNow(*key, now);
        EXPECT_EQ(range.minimum, row.range.minimum);
        EXPECT_EQ(range.maximum, row.range.maximum);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WhatAKeyTakesNow,
    testing::Values(
        AllowedCase{"AnOptionWithoutABox", "audio.mute", std::nullopt, true, {}},
        AllowedCase{"AnOptionWithACodeNow", "audio.mute", KeyAllowed{nullptr, {1}}, true, {}},
        AllowedCase{"AnOptionWithNoCodeNow", "audio.mute", KeyAllowed{nullptr, {}}, false, {}},
        AllowedCase{"ANumberWithoutABoxTakesItsWidestRange",
                    "genlock.horizontal-delay",
                    std::nullopt,
                    true,
                    {0, 65535}},
        // Free-running: no delay but 0.
        AllowedCase{"ANumberNarrowedByTheBox",
                    "genlock.horizontal-delay",
                    KeyAllowed{nullptr, {}, 0, 0},
                    true,
                    {0, 0}},
        AllowedCase{"ANumberWithAnEmptyRange",
                    "genlock.horizontal-delay",
                    KeyAllowed{nullptr, {}, 1, 0},
                    false,
                    {1, 0}},
        AllowedCase{"AReadOnlyOptionWithoutABox", "genlock.termination", std::nullopt, false, {}},
        AllowedCase{
            "AReadOnlyOptionWithCodes", "genlock.termination", KeyAllowed{nullptr, {0}}, false, {}},
        AllowedCase{"AText", "info.firmware", std::nullopt, false, {}}),
    test_support::RowName);

} // namespace
} // namespace centre::settings
