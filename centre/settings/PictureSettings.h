#pragma once
// The proc amp page's settings: brightness, contrast, hue and saturation,
// 0-255 each. The page's sliders write a value to the box as soon as it
// differs from the one the box was last given or reported, so each new
// value goes out once.

#include "BoxAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace centre {

enum PictureRow : std::size_t {
    kBrightness = 0,
    kContrast = 1,
    kHue = 2,
    kSaturation = 3,
};
inline constexpr std::size_t kPictureRows = 4;

class PictureSettings {
public:
    // The five picture bytes (the four rows and sharpness) as the box
    // reports them; before a read, the box's picture defaults.
    using Picture = std::array<std::uint8_t, 5>;

    const Picture& Values() const { return m_picture; }

    // One TRELDA_GET_MORVIBOX_PROC_AMP; a failed read keeps the values.
    // True when the box answered.
    bool Load(BoxAccess& box);
    // The box's picture defaults (command 0), then a load; true when the
    // box answered the load.
    bool RestoreDefaults(BoxAccess& box);
    // What the box holds for a row, as another reading reported it.
    void Hold(PictureRow row, std::uint8_t value) { m_picture[row] = value; }
    // The row's value as a slider position sends it: written
    // (TRELDA_SET_VIDEO_PROC_AMP) only when it differs from the value held;
    // true when written.
    bool Send(BoxAccess& box, PictureRow row, std::uint8_t value);
    // The row's value written whatever the box holds (a confirmed or taken
    // back edit box), and held.
    void Write(BoxAccess& box, PictureRow row, std::uint8_t value);

    // The SDK code of a row's proc amp value.
    static std::uint32_t Code(PictureRow row);

private:
    Picture m_picture = {128, 128, 128, 128, 0};
};

} // namespace centre
