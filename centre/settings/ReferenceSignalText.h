#pragma once
// The text of the signal on the genlock reference input, from the box's
// 30-byte reference record (MORVIBOX id 25): bytes 0-1 width and 2-3 height,
// low byte first; byte 4 whole frame rate, byte 5 hundredths; byte 6 is 1 for
// an interlaced signal.

#include <QString>

#include <array>
#include <cstdint>

namespace centre {

using ReferenceRecord = std::array<std::uint8_t, 30>;

// "1920x1080  59.94i" (the rate right-aligned in three places), "... 100.0p"
// for rates of 100 and more, or "-  NO SIGNAL  -" when width or height is 0.
QString ReferenceSignalText(const ReferenceRecord& record);

} // namespace centre
