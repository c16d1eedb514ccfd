/*
 * Holds the main window as two constant tables: one gives a control's kind and initial text, the
 * other its rectangle. Both list the same ids, once each, and the id is what ties a row of one to
 * its row in the other. A control added to one table therefore needs a row in the other too.
 */
#include "ZendrelDlgTemplate.h"

#include "ZendrelDlgIds.h"

namespace updater::gui {

using namespace ids;

namespace {

// The row order differs from kPlaces, so equal positions do not match: position 1 is
// kLoadFileFrame here and kConnect there.
constexpr ui::ControlTemplate kControls[] = {
    {kConnectionFrame, ui::ControlKind::GroupBox, "Connection check"},
    {kLoadFileFrame, ui::ControlKind::GroupBox, "Load file"},
    {kStatusFrame, ui::ControlKind::GroupBox, "Status"},
    {kConnect, ui::ControlKind::DefaultButton, "Connect"},
    {kConnection, ui::ControlKind::Static, "Status"},
    {kHiddenStatus, ui::ControlKind::Static, "."},
    {kHiddenList, ui::ControlKind::ComboBox, ""},
    {kFileNameLabel, ui::ControlKind::Static, "File name:"},
    {kFileName, ui::ControlKind::ReadOnlyEdit, ""},
    {kOpenFile, ui::ControlKind::PushButton, "Open File"},
    {kFileSizeLabel, ui::ControlKind::Static, "File size:"},
    {kFileSize, ui::ControlKind::ReadOnlyEdit, ""},
    {kChecksumLabel, ui::ControlKind::Static, "Checksum:"},
    {kChecksum, ui::ControlKind::ReadOnlyEdit, ""},
    {kSaveBox, ui::ControlKind::CheckBox, "Save"},
    {kProgress, ui::ControlKind::ProgressBar, ""},
    {kCommandCounter, ui::ControlKind::Static, ""},
    {kStart, ui::ControlKind::PushButton, "Start"},
    {kResult, ui::ControlKind::Static, ""},
};

// Below the banner (25 units high): the connection frame on the left, the
// file frame and the status frame on the right.
constexpr ControlPlace kPlaces[] = {
    {kConnectionFrame, 7, 28, 122, 108}, {kConnect, 17, 44, 102, 18},
    {kConnection, 14, 72, 112, 18},      {kHiddenStatus, 14, 94, 112, 18},
    {kHiddenList, 17, 116, 102, 14},

    {kLoadFileFrame, 135, 28, 258, 54},  {kFileNameLabel, 143, 42, 40, 8},
    {kFileName, 185, 40, 150, 12},       {kOpenFile, 340, 39, 46, 14},
    {kFileSizeLabel, 143, 62, 40, 8},    {kFileSize, 185, 60, 64, 12},
    {kChecksumLabel, 256, 62, 36, 8},    {kChecksum, 294, 60, 41, 12},
    {kSaveBox, 340, 61, 46, 10},

    {kStatusFrame, 135, 86, 258, 50},    {kProgress, 143, 100, 192, 12},
    {kStart, 340, 98, 46, 16},           {kCommandCounter, 143, 118, 60, 10},
    {kResult, 280, 115, 55, 18},
};

} // namespace

// The span points into a constant array that lives as long as the program, so a caller may keep
// it.
std::span<const ui::ControlTemplate> ZendrelDlgControls() {
    return kControls;
}

// The right-hand frames end at x 393 (135 + 258) and the lower edge is y 136 (86 + 50), which
// leaves 7 units to the edges of the 400 by 143 client area.
std::span<const ControlPlace> ZendrelDlgPlaces() {
    return kPlaces;
}

} // namespace updater::gui
