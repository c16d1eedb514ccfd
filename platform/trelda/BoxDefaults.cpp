#include "BoxDefaults.h"

namespace trelda_sim {

namespace {

constexpr std::uint16_t kLowRegisterEnd = 27;
constexpr std::uint16_t kHighRegisterFirst = 0x500;
constexpr std::uint16_t kHighRegisterLast = 0x5C7;

PropertyMap MakeDefaults() {
    return {
        // Firmware 0x0126, logic (CPLD) version 0x0101, both low byte first.
        {{0, 0}, {0x26, 0x01, 0x00, 0x00, 0x01, 0x01}},
        // Input signal: 1920 x 1080, 59.94 Hz, progressive; SDI type and
        // sample structure 0 (the input is HDMI).
        {{2, 0}, {0x80, 0x07, 0x38, 0x04, 59, 94, 1, 0, 0}},
        // Input source: 1 HDMI (2 VGA, 4 SDI).
        {{3, 0}, {1, 0}},
        // Output format: code 16 (1920x1080 59.94p), class 0.
        {{kOutputFormatId, 0}, {16, 0}},
        // Audio source 0 "Default", mute off.
        {{9, 0}, {0, 0}},
        {{10, 0}, {0, 0}},
        // HDMI input colour: 10 RGB444.
        {{12, 0}, {10, 0}},
        // HDMI output colour: 10 RGB444.
        {{13, 0}, {10, 0}},
        // Aspect ratio 0 "Keep Aspect Ratio".
        {{15, 0}, {0, 0}},
        // OSD hide 0 "Disable".
        {{21, 0}, {0, 0}},
        // Reference input: 1920 x 1080, 59.94 Hz, not interlaced.
        {{25, 0}, {0x80, 0x07, 0x38, 0x04, 59, 94, 0}},
        // Genlock: mode 0 free-running, reference code 10 (1125 lines,
        // 2200 clocks, which output codes 15 and 16 may lock to).
        {{kGenlockStateId, 0}, {0, 10, 0, 0}},
        // Sync delays 0 lines, 0 clocks, committed.
        {{kSyncDelaysId, 0}, {0, 0, 0, 0, 1}},
        // 3G level B off; audio level standard 0 SMPTE.
        {{29, 0}, {0, 0}},
        {{32, 0}, {0, 0}},
        // Control mode 0 "USB" (1 would be the DIP switches, locking the
        // genlock mode).
        {{38, 0}, {0, 0}},
        // Reference termination 0 "75 ohms".
        {{kReferenceTerminationId, 0}, {0, 0}},
        // No-signal behaviour 0 "Black Screen".
        {{51, 0}, {0, 0}},
        // Super resolution 0 "Disable": read at index 0, written at index 1.
        {{kSuperResolutionId, 0}, {0, 0}},
        {{kSuperResolutionId, 1}, {0}},
    };
}

} // namespace

const PropertyMap& DefaultProperties() {
    static const PropertyMap defaults = MakeDefaults();
    return defaults;
}

bool IsSettingProperty(PropertyKey key) {
    switch (key.first) {
    case 0:  // firmware
    case 2:  // input signal
    case 12: // input colour
    case 25: // reference signal
    case 38: // control mode switch
    case kIdentificationId:
        return false;
    default:
        return DefaultProperties().contains(key);
    }
}

std::optional<std::size_t> RegisterSlot(std::uint16_t reg) {
    if (reg <= kLowRegisterEnd) {
        return reg;
    }
    if (reg >= kHighRegisterFirst && reg <= kHighRegisterLast) {
        return kLowRegisterEnd + 1 + (reg - kHighRegisterFirst);
    }
    return std::nullopt;
}

std::uint16_t RegisterAtSlot(std::size_t slot) {
    if (slot <= kLowRegisterEnd) {
        return static_cast<std::uint16_t>(slot);
    }
    return static_cast<std::uint16_t>(kHighRegisterFirst + (slot - kLowRegisterEnd - 1));
}

std::uint16_t DefaultRegisterValue(std::uint16_t reg) {
    // A fixed pattern that changes from register to register and sets high
    // bytes too, so an export shows which byte it keeps.
    return static_cast<std::uint16_t>(reg * 3u);
}

} // namespace trelda_sim
