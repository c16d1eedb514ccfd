/*
 * Names the control ids of one dialog, split into those model 66 uses and those it keeps hidden.
 * Most entries are pairs of a caption and its value, but the distance between the two varies: 1003
 * goes with 1007, 1011 with 1012 and 1030 with 1026. A value id therefore cannot be worked out
 * from its caption id.
 */
#pragma once
// Control ids of the information page (dialog 103).

namespace centre::info_ids {

constexpr int kFrame = 1016;
constexpr int kFormatCaption = 1003;
constexpr int kFormatValue = 1007;
constexpr int kColorCaption = 1011;
constexpr int kColorValue = 1012;
constexpr int kFirmwareCaption = 1013;
constexpr int kFirmwareValue = 1014;
constexpr int kWebAddress = 1015;

// Controls of the dialog that model 66 keeps hidden.
constexpr int kFormat2Caption = 1004;
constexpr int kFormat3Caption = 1005;
constexpr int kFormat4Caption = 1006;
constexpr int kFormat2Value = 1008;
constexpr int kFormat3Value = 1009;
constexpr int kFormat4Value = 1010;
constexpr int kOutputColorCaption = 1030;
constexpr int kOutputColorValue = 1026;
constexpr int kOutputFormatCaption = 1028;
constexpr int kOutputFormatValue = 1022;
constexpr int kInputSourceCaption = 1029;
constexpr int kInputSourceValue = 1025;
constexpr int kOutputModeCaption = 1032;
constexpr int kOutputModeValue = 1031;
constexpr int kAspectCaption = 1024;
constexpr int kAspectValue = 1021;
constexpr int kAudioSourceCaption = 1027;
constexpr int kAudioSourceValue = 1019;
constexpr int kAudioMuteCaption = 1023;
constexpr int kAudioMuteValue = 1020;
constexpr int kControlModeCaption = 1017;
constexpr int kControlModeValue = 1018;
constexpr int kOutputSourceCaption = 1033;
constexpr int kOutputSourceValue = 1034;
constexpr int kAudioLevelCaption = 1035;
constexpr int kAudioLevelValue = 1036;
constexpr int kGenlockFormatCaption = 1037;
constexpr int kGenlockFormatValue = 1038;
constexpr int kGenlockModeCaption = 1039;
// 1079 and 1080 also occur among the genlock page's ids. They belong to different dialogs, and the
// separate namespaces keep the names apart.
constexpr int kGenlockModeValue = 1079;
constexpr int kOutputStandardCaption = 1040;
constexpr int kOutputStandardValue = 1080;
constexpr int kHdmiSamplingCaption = 1041;
constexpr int kHdmiSamplingValue = 1062;

} // namespace centre::info_ids
