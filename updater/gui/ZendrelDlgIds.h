#pragma once
// Control ids of the updater's main window (dialog 102).

namespace updater::gui::ids {

constexpr int kConnect = 1000;        // default button "Connect" / "Disconnect"
constexpr int kConnection = 1048;     // "Disconnected" or "Connected"
constexpr int kHiddenStatus = 1071;   // hidden and empty at all times
constexpr int kHiddenList = 1038;     // hidden combo box, no function
constexpr int kFileName = 1024;       // image file path
constexpr int kOpenFile = 1026;       // "Open File"
constexpr int kFileSize = 1040;       // "%u Bytes"
constexpr int kChecksum = 1039;       // "0x%04X"
constexpr int kSaveBox = 1021;        // "Save": store the checksum in the chip
constexpr int kProgress = 1008;       // progress bar 0-100
constexpr int kCommandCounter = 1064; // "%d/%d"
constexpr int kStart = 1004;          // "Start"
constexpr int kResult = 1050;         // "PASS" or "Fail"

// The labels and frames have no id of their own in the window's template
// (they are all "static"); these name them for placing.
constexpr int kConnectionFrame = 2000;
constexpr int kLoadFileFrame = 2001;
constexpr int kStatusFrame = 2002;
constexpr int kFileNameLabel = 2003;
constexpr int kFileSizeLabel = 2004;
constexpr int kChecksumLabel = 2005;

} // namespace updater::gui::ids
