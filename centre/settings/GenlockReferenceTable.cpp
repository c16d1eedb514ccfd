#include "GenlockReferenceTable.h"

#include <algorithm>

namespace centre {

namespace {

constexpr std::array<ReferenceStructure, 9> kReferences = {{
    {0, 525, 1716, {0, 1}, 2},
    {1, 625, 1728, {2, 0}, 1},
    {4, 750, 1650, {6, 7}, 2},
    {6, 750, 1980, {8, 0}, 1},
    {7, 1125, 2200, {12, 13}, 2},
    {9, 1125, 2640, {14, 0}, 1},
    {10, 1125, 2200, {15, 16}, 2},
    {12, 1125, 2640, {17, 0}, 1},
    {45, 1125, 2200, {18, 19}, 2},
}};

} // namespace

bool ReferenceStructure::AcceptsOutput(std::uint8_t outputCode) const {
    const auto end = outputs.begin() + outputCount;
    return std::find(outputs.begin(), end, outputCode) != end;
}

const ReferenceStructure* FindGenlockReference(std::uint8_t code) {
    const auto it = std::find_if(kReferences.begin(), kReferences.end(),
                                 [code](const ReferenceStructure& r) { return r.code == code; });
    return it == kReferences.end() ? nullptr : &*it;
}

} // namespace centre
