#pragma once
// Control ids of the setting page (dialog 107): four controls per option row
// (caption, frame, value, ">>") and the "Hardware Reset" button.

namespace centre::setting_ids {

constexpr int kLockCaption = 1040;
constexpr int kLockFrame = 1037;
constexpr int kLockValue = 1038;
constexpr int kLockNext = 1039;

constexpr int kOsdCaption = 1042;
constexpr int kOsdFrame = 1043;
constexpr int kOsdValue = 1044;
constexpr int kOsdNext = 1045;

constexpr int kNoSignalCaption = 1046;
constexpr int kNoSignalFrame = 1047;
constexpr int kNoSignalValue = 1048;
constexpr int kNoSignalNext = 1049;

// Rows of the dialog that the page keeps hidden.
constexpr int kPatternCaption = 1050;
constexpr int kPatternFrame = 1072;
constexpr int kPatternValue = 1052;
constexpr int kPatternNext = 1053;

constexpr int kDipCaption = 1051;
constexpr int kDipFrame = 1054;
constexpr int kDipValue = 1055;
constexpr int kDipNext = 1056;

constexpr int kHotPlugCaption = 1057;
constexpr int kHotPlugFrame = 1058;
constexpr int kHotPlugValue = 1059;
constexpr int kHotPlugNext = 1060;

constexpr int kHardwareReset = 1041;

} // namespace centre::setting_ids
