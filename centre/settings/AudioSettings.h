#pragma once
// The audio page's settings: mute, source and level standard, and the kind
// of input, which decides whether "HDMI" is a source. Stepping changes only
// the record; Apply writes mute, source and level standard.

#include "BoxAccess.h"

#include <cstdint>

namespace centre {

struct AudioValues {
    std::uint8_t mute = 0;          // property 10: 0 OFF, 1 ON
    std::uint8_t levelStandard = 0; // property 32: 0 SMPTE(USA), 1 EBU(Europe)
    std::uint8_t source = 0;        // property 9: 0 Default ... 4 Mix Audio
    std::uint8_t inputKind = 0;     // property 3; 2 leaves "HDMI" out of the sources

    bool operator==(const AudioValues&) const = default;
};

class AudioSettings {
public:
    static constexpr std::uint8_t kMuteLast = 1;
    static constexpr std::uint8_t kLevelStandardLast = 1;
    // "Mix Audio" (4) is shown when the box reports it, never stepped to.
    static constexpr std::uint8_t kSourceLast = 3;
    static constexpr std::uint8_t kSourceHdmi = 2;
    static constexpr std::uint8_t kInputKindWithoutHdmi = 2;

    const AudioValues& Values() const { return m_values; }

    // Reads input kind, mute, source and level standard (two-byte answers,
    // byte 0 used); a failed read keeps the value it was.
    void Load(BoxAccess& box);
    void Apply(BoxAccess& box) const;

    void StepMute();
    void StepSource();
    void StepLevelStandard();
    // The input kind a load finds once the video page's Apply wrote this
    // input source code.
    void FollowInputSource(std::uint8_t code) { m_values.inputKind = code; }
    // Whether ">>" can land on the source with the input kind read last.
    bool SourceSelectable(std::uint8_t source) const;

private:
    AudioValues m_values;
};

} // namespace centre
