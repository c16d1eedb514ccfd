#pragma once
// Control ids of the genlock page (dialog 112): the mode and termination
// option rows, the reference readout and the two sync delays.

namespace centre::genlock_ids {

constexpr int kModeCaption = 1077;
constexpr int kModeFrame = 1078;
constexpr int kModeValue = 1079;
constexpr int kModeNext = 1080;

constexpr int kTerminationCaption = 1092;
constexpr int kTerminationFrame = 1093;
constexpr int kTerminationValue = 1094;
constexpr int kTerminationNext = 1095;

constexpr int kInfoGroup = 1081;
constexpr int kReferenceCaption = 1082;
constexpr int kReferenceValue = 1083;

// Vertical sync delay: slider, the hidden text that follows it, edit box,
// "<<" and ">>", unit.
constexpr int kVerticalCaption = 1084;
constexpr int kVerticalSlider = 1086;
constexpr int kVerticalValue = 1088;
constexpr int kVerticalEdit = 1105;
constexpr int kVerticalLower = 1108;
constexpr int kVerticalRaise = 1107;
constexpr int kVerticalUnit = 1090;

// Horizontal sync delay, the same controls.
constexpr int kHorizontalCaption = 1085;
constexpr int kHorizontalSlider = 1087;
constexpr int kHorizontalValue = 1089;
constexpr int kHorizontalEdit = 1106;
constexpr int kHorizontalLower = 1110;
constexpr int kHorizontalRaise = 1109;
constexpr int kHorizontalUnit = 1091;

} // namespace centre::genlock_ids
