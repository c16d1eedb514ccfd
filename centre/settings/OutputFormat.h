#pragma once
// Choosing the box's output format: how a format read from the box maps to
// an output format table index, and how "<<" / ">>" move through the table.
// The reachable range and the class byte sent with the code depend on the
// firmware; while the box is genlocked only formats of the reference's
// frame-rate family can be chosen.

#include <cstdint>

namespace centre {

// The chosen output format: table index (1-32) and the class byte sent with
// its device code (0 up to 1920x1080, 2 for 4096x2160, 1 for 3840x2160; on
// firmware 0x0107 and older 1 for every 2160-line format).
struct OutputFormatChoice {
    std::uint8_t index = 0;
    std::uint8_t formatClass = 0;

    bool operator==(const OutputFormatChoice&) const = default;
};

// The genlock state read with the video settings (properties 25 and 26).
struct GenlockReference {
    std::uint8_t mode = 0;   // 1: locked to the reference input
    std::uint8_t format = 0; // the reference's format code
    bool fractional = false; // the reference's rate has hundredths (59.94 Hz)
};

enum class StepDirection { Forward, Backward };

struct OutputFormatStep {
    OutputFormatChoice choice;
    // True when some try of the step set the class to 0: a held "YUV420"
    // output colour then falls back to "YUV422".
    bool classCleared = false;
};

// The index for a format code and class byte read from the box; `current`
// when the code has no format.
std::uint8_t FormatIndexFromCode(std::uint8_t code, std::uint8_t formatClass, std::uint8_t current);

// Whether a genlocked box may output the format at `index` for the reference
// format `reference.format`. For some references the filter picks the format
// itself and changes `index`. Only used while `reference.mode` is 1.
bool ReferenceFilter(std::uint8_t& index, const GenlockReference& reference);

// One press of ">>" (forward) or "<<" (backward): moves on until a format the
// firmware can reach and the reference filter accepts.
OutputFormatStep NextOutputFormat(OutputFormatChoice current, StepDirection direction,
                                  std::uint32_t firmware, const GenlockReference& reference);

} // namespace centre
