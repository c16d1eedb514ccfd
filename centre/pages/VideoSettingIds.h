#pragma once
// Control ids of the video setting page (resource 108): four controls per
// option row (caption, frame, value, ">>"), and "<<" on the output format row.

namespace centre::video_setting_ids {

// Sub-page 0.
constexpr int kControlModeCaption = 1092;
constexpr int kControlModeFrame = 1013;
constexpr int kControlModeValue = 1093;
constexpr int kControlModeNext = 1094;

constexpr int kInputCaption = 1020;
constexpr int kInputFrame = 1017;
constexpr int kInputValue = 1019;
constexpr int kInputNext = 1018;

constexpr int kColorCaption = 1034;
constexpr int kColorFrame = 1035;
constexpr int kColorValue = 1036;
constexpr int kColorNext = 1037;

constexpr int kFormatCaption = 1032;
constexpr int kFormatFrame = 1027;
constexpr int kFormatValue = 1028;
constexpr int kFormatNext = 1029;
constexpr int kFormatPrevious = 1033;

// Sub-page 1.
constexpr int kSuperResCaption = 1122;
constexpr int kSuperResFrame = 1123;
constexpr int kSuperResValue = 1124;
constexpr int kSuperResNext = 1125;

constexpr int kAspectCaption = 1031;
constexpr int kAspectFrame = 1024;
constexpr int kAspectValue = 1025;
constexpr int kAspectNext = 1026;

constexpr int kLevelBCaption = 1089;
constexpr int kLevelBFrame = 1011;
constexpr int kLevelBValue = 1090;
constexpr int kLevelBNext = 1091;

} // namespace centre::video_setting_ids
