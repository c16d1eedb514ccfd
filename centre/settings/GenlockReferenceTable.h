#pragma once
// The reference formats the genlock input knows: the line structure of each
// (total lines, total pixel clocks per line) and the output formats that may
// lock to it.

#include <array>
#include <cstdint>

namespace centre {

struct ReferenceStructure {
    std::uint8_t code;                   // reference format code from the box
    std::uint16_t totalLines;            // vertical delay limit, in lines
    std::uint16_t pixelClocks;           // horizontal delay limit, in pixel clocks
    std::array<std::uint8_t, 2> outputs; // compatible output format codes
    std::uint8_t outputCount;            // how many of `outputs` are used

    bool AcceptsOutput(std::uint8_t outputCode) const;
};

// nullptr for a code the table does not have.
const ReferenceStructure* FindGenlockReference(std::uint8_t code);

} // namespace centre
