/*
 * Builds a menu of large picture buttons and forwards clicks on two of them, video setting and
 * genlock, to the host, which switches the page. The constructor creates the controls at their
 * template places and connects the handlers. LayoutForModel then loads the button faces, hides the
 * entries that are not offered and, for model 66, moves the remaining two into the frame.
 */
#include "CVideoMenuDlg.h"

#include "VideoMenuIds.h"

#include "Identification.h"
#include "SkinButton.h"

namespace centre {

namespace {

using namespace video_menu_ids;
using ui::ControlKind;

constexpr ui::ControlTemplate kTemplate[] = {
    {kFrame, ControlKind::GroupBox, ""},
    {kVideoSetting, ControlKind::SkinButton, "Video Setting"},
    {kDisplayMode, ControlKind::SkinButton, "Display Mode"},
    {kTvWall, ControlKind::SkinButton, "TV WALL"},
    {kPipSetting, ControlKind::SkinButton, "PIP Setting"},
    {kGenlock, ControlKind::SkinButton, "Genlock"},
    {kImageAdjust, ControlKind::SkinButton, "Image Adjsut"},
    {kRoi, ControlKind::SkinButton, "ROI"},
    {kTextLabels, ControlKind::SkinButton, "Text Labels"},
};

// Position and size of one control in the page's coordinates, in the argument order of MoveItem.
struct Place {
    int id;
    int x, y, width, height;
};

// Where dialog 104 puts its controls before any layout: the buttons in one
// column at the frame's left edge.
constexpr Place kTemplatePlaces[] = {
    {kFrame, 45, 30, 390, 250},       {kVideoSetting, 60, 40, 360, 50},
    {kDisplayMode, 60, 100, 360, 50}, {kTvWall, 60, 160, 360, 50},
    {kPipSetting, 60, 220, 360, 50},  {kGenlock, 60, 280, 360, 50},
    {kImageAdjust, 60, 340, 360, 50}, {kRoi, 60, 400, 360, 50},
    {kTextLabels, 60, 460, 360, 50},
};

// Bitmap resource names of one button, in the order in which LoadBitmaps takes them.
struct Faces {
    int id;
    const char* up;
    const char* down;
};

// The ROI faces are loaded the other way round.
constexpr Faces kFaces[] = {
    {kVideoSetting, "VIDEO_SET_BTU_U", "VIDEO_SET_BTU_D"},
    {kDisplayMode, "DISPLAY_SET_BTU_U", "DISPLAY_SET_BTU_D"},
    {kTvWall, "TVWALL_SET_BTU_U", "TVWALL_SET_BTU_D"},
    {kPipSetting, "PIP_SETTING_U", "PIP_SETTING_D"},
    {kGenlock, "GENLOCK_U", "GENLOCK_D"},
    {kImageAdjust, "IMAGEADJUST_U", "IMAGEADJUST_D"},
    {kRoi, "ROI_D", "ROI_U"},
    {kTextLabels, "TEXT_LABELS_U", "TEXT_LABELS_D"},
};

} // namespace

CVideoMenuDlg::CVideoMenuDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {
    CreateControls(kTemplate);
    for (const Place& place : kTemplatePlaces) {
        MoveItem(place.id, place.x, place.y, place.width, place.height);
    }
    OnClicked(kVideoSetting, [this] { m_host.ShowVideoSettingPage(); });
    OnClicked(kGenlock, [this] { m_host.ShowGenlockPage(); });
}

void CVideoMenuDlg::LayoutForModel(std::uint32_t /*box*/, std::uint32_t port) {
    m_hBox = m_host.BoxHandle();
    m_hPort = port;

    // The cast result is tested, so an id without a skin button behind it is passed over.
    for (const Faces& faces : kFaces) {
        if (auto* button = itemAs<ui::SkinButton>(faces.id)) {
            button->LoadBitmaps(QString::fromLatin1(faces.up), QString::fromLatin1(faces.down));
        }
    }
    // Genlock is hidden here for every model and shown again below for model 66, so this loop has
    // to come first.
    for (int id : {kDisplayMode, kGenlock, kImageAdjust, kRoi, kTextLabels}) {
        ShowItem(id, false);
    }
    MoveItem(kFrame, 45, 30, 390, 250);

    // Two buttons are left, set 90 apart: video setting covers y 90 to 140 and genlock 180 to 230,
    // both inside the frame, which spans 30 to 280.
    if (m_host.Identity().model == box::kModelTolvik) {
        MoveItem(kVideoSetting, 60, 90, 360, 50);
        MoveItem(kGenlock, 60, 180, 360, 50);
        for (int id : {kDisplayMode, kTvWall, kPipSetting, kImageAdjust}) {
            ShowItem(id, false);
        }
        ShowItem(kGenlock, true);
    }
}

} // namespace centre
