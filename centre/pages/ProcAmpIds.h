#pragma once
// Control ids of the proc amp page (dialog 106): the frame and, per picture
// value, a caption, a slider, the number beside it and an edit box.

namespace centre::proc_amp_ids {

constexpr int kGroup = 1027;

constexpr int kBrightnessCaption = 1028;
constexpr int kBrightnessSlider = 1032;
constexpr int kBrightnessValue = 1036;
constexpr int kBrightnessEdit = 1049;

constexpr int kContrastCaption = 1029;
constexpr int kContrastSlider = 1035;
constexpr int kContrastValue = 1037;
constexpr int kContrastEdit = 1050;

constexpr int kHueCaption = 1030;
constexpr int kHueSlider = 1034;
constexpr int kHueValue = 1038;
constexpr int kHueEdit = 1051;

constexpr int kSaturationCaption = 1031;
constexpr int kSaturationSlider = 1033;
constexpr int kSaturationValue = 1039;
constexpr int kSaturationEdit = 1052;

} // namespace centre::proc_amp_ids
