#pragma once
// Control ids of the audio page (dialog 105): four controls per option row
// (caption, frame, value, ">>").

namespace centre::audio_ids {

constexpr int kMuteCaption = 1026;
constexpr int kMuteFrame = 1023;
constexpr int kMuteValue = 1025;
constexpr int kMuteNext = 1024;

constexpr int kSourceCaption = 1030;
constexpr int kSourceFrame = 1027;
constexpr int kSourceValue = 1028;
constexpr int kSourceNext = 1029;

constexpr int kLevelCaption = 1035;
constexpr int kLevelFrame = 1036;
constexpr int kLevelValue = 1037;
constexpr int kLevelNext = 1038;

} // namespace centre::audio_ids
