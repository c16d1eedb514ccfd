#include "AudioSettings.h"

#include "StepRule.h"

#include "BoxProtocol.h"

namespace centre {

void AudioSettings::Load(BoxAccess& box) {
    const auto read = [&box](std::uint8_t id, std::uint8_t& into) {
        std::array<std::uint8_t, 2> answer{};
        if (box.Read(id, 0, answer)) {
            into = answer[0];
        }
    };
    read(box::property::kInputSource, m_values.inputKind);
    read(box::property::kAudioMute, m_values.mute);
    read(box::property::kAudioSource, m_values.source);
    read(box::property::kAudioLevelStandard, m_values.levelStandard);
}

void AudioSettings::Apply(BoxAccess& box) const {
    box.Write(box::property::kAudioMute, 0, std::array{m_values.mute});
    box.Write(box::property::kAudioSource, 0, std::array{m_values.source});
    box.Write(box::property::kAudioLevelStandard, 0, std::array{m_values.levelStandard});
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
