#include "AudioSettings.h"

#include "StepRule.h"

namespace centre {

namespace {

constexpr std::uint8_t kInputKindId = 3;
constexpr std::uint8_t kLevelStandardId = 32;
constexpr std::uint8_t kSourceId = 9;
constexpr std::uint8_t kMuteId = 10;

} // namespace

void AudioSettings::Load(BoxAccess& box) {
    const auto read = [&box](std::uint8_t id, std::uint8_t& into) {
        std::array<std::uint8_t, 2> answer{};
        if (box.Read(id, 0, answer)) {
            into = answer[0];
        }
    };
    read(kInputKindId, m_values.inputKind);
    read(kMuteId, m_values.mute);
    read(kSourceId, m_values.source);
    read(kLevelStandardId, m_values.levelStandard);
}

void AudioSettings::Apply(BoxAccess& box) const {
    box.Write(kMuteId, 0, std::array{m_values.mute});
    box.Write(kSourceId, 0, std::array{m_values.source});
    box.Write(kLevelStandardId, 0, std::array{m_values.levelStandard});
}

void AudioSettings::StepMute() {
    m_values.mute = NextOption(m_values.mute, 0, kMuteLast);
}

void AudioSettings::StepSource() {
    std::uint8_t source = NextOption(m_values.source, 0, kSourceLast);
    if (!SourceSelectable(source)) {
        source = NextOption(source, 0, kSourceLast);
    }
    m_values.source = source;
}

void AudioSettings::StepLevelStandard() {
    m_values.levelStandard = NextOption(m_values.levelStandard, 0, kLevelStandardLast);
}

bool AudioSettings::SourceSelectable(std::uint8_t source) const {
    return source <= kSourceLast &&
           !(m_values.inputKind == kInputKindWithoutHdmi && source == kSourceHdmi);
}

} // namespace centre
