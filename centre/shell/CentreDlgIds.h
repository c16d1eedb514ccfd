#pragma once
// Control ids of the main window (dialog 102) and its pages' dialogs.

namespace centre::ids {

constexpr int kLogo = 1000;
constexpr int kVideo = 1001;
constexpr int kInformation = 1002;
constexpr int kAudio = 1003;
constexpr int kProcAmp = 1004;
constexpr int kSetting = 1005;
constexpr int kReturn = 1006;
constexpr int kApply = 1007;
constexpr int k1X1 = 1008;
constexpr int k2X2 = 1009;
constexpr int k3X3 = 1010;
constexpr int k4X4 = 1011;
constexpr int kDefault = 1012;
constexpr int kRs485 = 1013; // second "Default": the RS-485 picture, never shown
constexpr int kPageUp = 1014;
constexpr int kRefresh = 1015;
constexpr int kConfig = 1016;
constexpr int kPortList = 1048;

// Page numbers of the main window.
constexpr int kPageInformation = 0;
constexpr int kPageVideoMenu = 1;
constexpr int kPageAudio = 2;
constexpr int kPageProcAmp = 3;
constexpr int kPageSetting = 4;
constexpr int kPageVideoSetting = 7;
constexpr int kPageGenlock = 9;
constexpr int kPageConfig = 13;
// The pages below the video menu: "Return" on any of them goes back to the
// menu, not to the Information page.
constexpr int kFirstVideoMenuSubPage = 5;
constexpr int kLastVideoMenuSubPage = 12;
// The pages that showing the Information page hides; the genlock and
// configuration pages stay as they were.
constexpr int kFirstPageHiddenByInformation = kPageVideoMenu;
constexpr int kLastPageHiddenByInformation = kPageVideoSetting;

} // namespace centre::ids
