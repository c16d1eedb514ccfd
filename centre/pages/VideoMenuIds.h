#pragma once
// Control ids of the video menu page (dialog 104).

namespace centre::video_menu_ids {

constexpr int kVideoSetting = 1002;
constexpr int kDisplayMode = 1003;
constexpr int kTvWall = 1004;
constexpr int kPipSetting = 1005;
constexpr int kGenlock = 1006;
constexpr int kImageAdjust = 1007;
constexpr int kRoi = 1008;
constexpr int kTextLabels = 1111;
constexpr int kFrame = 1047;

} // namespace centre::video_menu_ids
