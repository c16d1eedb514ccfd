#pragma once
// The output format table of the video setting page in the box maker's
// record layout: model, index (1-32), 20-byte text, device code (23 bytes).
// The three blocks of progressive formats (1-8 up to 1920x1080, 17-24
// 4096x2160, 25-32 3840x2160) share the codes 15-22; the class byte sent with
// the code tells them apart.

#include "OptionTable.h"

#include <cstdint>
#include <span>

namespace centre {

struct OutputFormatRecord {
    std::uint8_t model;
    std::uint8_t index;
    PaddedText<20> text;
    std::uint8_t code;
};
static_assert(sizeof(OutputFormatRecord) == 23);

std::span<const OutputFormatRecord> OutputFormatTable();

// The record (model, index), or nullptr.
const OutputFormatRecord* FindOutputFormat(std::uint8_t model, std::uint8_t index);

} // namespace centre
