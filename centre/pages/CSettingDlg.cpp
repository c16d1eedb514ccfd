/*
 * Presents the system settings as option rows above a hardware reset button and hands the user's
 * clicks to m_settings, which holds the values. LayoutForModel resets the texts and picks the rows
 * for the connected model; LoadFromBox then reads the box and fills the rows. A ">>" click steps a
 * value in m_settings and redraws its row, and the new value waits there until ApplyToBox. Reads
 * and writes need model 66 and go through m_hBox, a copy of the host's handle that layout and load
 * refresh.
 */
#include "CSettingDlg.h"

#include "SettingIds.h"
#include "SettingTables.h"

#include "Fonts.h"
#include "SkinButton.h"

namespace centre {

namespace {

using namespace setting_ids;

constexpr ui::ControlTemplate kTemplate[] = {
    {kLockCaption, ui::ControlKind::Static, "Function Button"},
    {kLockFrame, ui::ControlKind::GroupBox, ""},
    {kLockValue, ui::ControlKind::Static, "Un-Locked"},
    {kLockNext, ui::ControlKind::PushButton, ">>"},
    {kOsdCaption, ui::ControlKind::Static, "OSD Hide Mode"},
    {kOsdFrame, ui::ControlKind::GroupBox, ""},
    {kOsdValue, ui::ControlKind::Static, "Hide"},
    {kOsdNext, ui::ControlKind::PushButton, ">>"},
    {kPatternCaption, ui::ControlKind::Static, "Pattern Mode"},
    {kPatternFrame, ui::ControlKind::GroupBox, ""},
    {kPatternValue, ui::ControlKind::Static, "Disable"},
    {kPatternNext, ui::ControlKind::PushButton, ">>"},
    {kNoSignalCaption, ui::ControlKind::Static, "No Signal Mode"},
    {kNoSignalFrame, ui::ControlKind::GroupBox, ""},
    {kNoSignalValue, ui::ControlKind::Static, "Disable"},
    {kNoSignalNext, ui::ControlKind::PushButton, ">>"},
    {kDipCaption, ui::ControlKind::Static, "DipSwitch 8(1) Mode"},
    {kDipFrame, ui::ControlKind::GroupBox, ""},
    {kDipValue, ui::ControlKind::Static, "Full Screen"},
    {kDipNext, ui::ControlKind::PushButton, ">>"},
    {kHotPlugCaption, ui::ControlKind::Static, "Hot Plug Detect"},
    {kHotPlugFrame, ui::ControlKind::GroupBox, ""},
    {kHotPlugValue, ui::ControlKind::Static, "Disable"},
    {kHotPlugNext, ui::ControlKind::PushButton, ">>"},
    {kHardwareReset, ui::ControlKind::SkinButton, "Hardware Reset"},
};

// The two rows of model 66 and the reset button under them; the lock row
// takes the first row's place on a page without a box.
const OptionRowPlaces kFirstRowPlaces = OptionRow::GridPlaces(55, 30, 375, 22);
// 85 below the first row. A row's frame ends 63 under its caption position, so the first row ends
// at y 93 and 22 pixels stay free.
const OptionRowPlaces kSecondRowPlaces = OptionRow::GridPlaces(55, 115, 375, 22);
// The right edge is 55 + 360 = 415, the same as that of the ">>" buttons (375 + 40).
constexpr QRect kHardwareResetPlace(55, 215, 360, 50);

} // namespace

// The handlers are connected after CreateControls, since the buttons must exist by then. The
// pattern, dip switch and hot plug rows get no handler; LayoutForModel keeps them hidden.
CSettingDlg::CSettingDlg(CentreHost& host, QWidget* parent)
    : ui::Dialog(parent), m_host(host),
      m_lockRow(*this, {kLockCaption, kLockFrame, kLockValue, kLockNext}),
      m_osdRow(*this, {kOsdCaption, kOsdFrame, kOsdValue, kOsdNext}),
      m_patternRow(*this, {kPatternCaption, kPatternFrame, kPatternValue, kPatternNext}),
      m_noSignalRow(*this, {kNoSignalCaption, kNoSignalFrame, kNoSignalValue, kNoSignalNext}),
      m_dipRow(*this, {kDipCaption, kDipFrame, kDipValue, kDipNext}),
      m_hotPlugRow(*this, {kHotPlugCaption, kHotPlugFrame, kHotPlugValue, kHotPlugNext}) {
    CreateControls(kTemplate);
    OnClicked(kOsdNext, [this] { StepOsdHide(); });
    OnClicked(kNoSignalNext, [this] { StepNoSignal(); });
    OnClicked(kLockNext, [this] { StepFunctionLock(); });
    OnClicked(kHardwareReset, [this] { HardwareReset(); });
}

// Asks the host on each call, so a change of box between layout, load and apply is noticed without
// a new layout.
bool CSettingDlg::IsTolvik() const {
    return m_host.Identity().model == box::kModelTolvik;
}

// Puts the start texts back into the rows but leaves m_settings alone, so a LoadFromBox has to
// follow before the rows show what the box holds.
void CSettingDlg::LayoutForModel() {
    m_hBox = m_host.BoxHandle();

    const QFont captionFont = ui::PointFont(120);
    const QFont valueFont = ui::PointFont(182);
    m_lockRow.SetUp("Function Button", "Un-Locked", captionFont, valueFont);
    m_osdRow.SetUp("OSD Hide Mode", "Hide", captionFont, valueFont);
    m_patternRow.SetUp("Pattern Mode", "Disable", captionFont, valueFont);
    m_noSignalRow.SetUp("No Signal Mode", "Disable", captionFont, valueFont);
    m_dipRow.SetUp("DipSwitch 8(1) Mode", "Full Screen", captionFont, valueFont);
    m_hotPlugRow.SetUp("Hot Plug Detect", "Disable", captionFont, valueFont);
    SetItemFont(kHardwareReset, captionFont);
    SetItemText(kHardwareReset, "Hardware Reset");
    itemAs<ui::SkinButton>(kHardwareReset)->LoadBitmaps("RESET_BTU_U", "RESET_BTU_D");

    // Start from the layout without model 66: lock row and reset button visible, the other rows
    // hidden. This also undoes what an earlier layout for another model showed.
    m_lockRow.Show(true);
    for (OptionRow* row : {&m_osdRow, &m_patternRow, &m_noSignalRow, &m_dipRow, &m_hotPlugRow}) {
        row->Show(false);
    }
    ShowItem(kHardwareReset, true);
    MoveItem(kHardwareReset, kHardwareResetPlace.x(), kHardwareResetPlace.y(),
             kHardwareResetPlace.width(), kHardwareResetPlace.height());

    if (!IsTolvik()) {
        m_lockRow.Place(kFirstRowPlaces);
        return;
    }
    // Model 66 swaps the lock row for the OSD row in the same place, so the lock row must be
    // hidden or the two would overlap.
    m_lockRow.Show(false);
    m_osdRow.Place(kFirstRowPlaces);
    m_noSignalRow.Place(kSecondRowPlaces);
    m_osdRow.Show(true);
    m_noSignalRow.Show(true);
}

// Takes a fresh copy of the handle, because the host may have opened the box again since the
// layout. Port and handle are stored for any model, but the box is read for model 66 alone.
void CSettingDlg::LoadFromBox(std::uint32_t port) {
    m_hPort = port;
    m_hBox = m_host.BoxHandle();
    if (IsTolvik()) {
        BoxAccess box(m_hBox);
        const SystemLoad load = m_settings.Load(box);
        // The row changes when the option table knows the value and the load reports it as read.
        // Otherwise the previous text stays on show.
        if (auto text = SettingOptionText(NoSignalOptions(), m_settings.Values().noSignal);
            text && load.noSignal) {
            m_noSignalRow.SetValueText(*text);
        }
        if (auto text = SettingOptionText(OsdHideOptions(), m_settings.Values().osdHide);
            text && load.osdHide) {
            m_osdRow.SetValueText(*text);
        }
    }
    // Runs for any model, though the lock row is visible just where model 66 is absent.
    ShowLockText();
}

void CSettingDlg::ShowLockText() {
    if (auto text = SettingOptionText(FunctionLockOptions(), m_settings.Values().lock)) {
        m_lockRow.SetValueText(*text);
    }
}

// Writes the values held in m_settings, not the texts on the page, through the handle copied at
// the last layout or load.
void CSettingDlg::ApplyToBox() {
    if (!IsTolvik()) {
        return;
    }
    BoxAccess box(m_hBox);
    m_settings.Apply(box);
}

void CSettingDlg::RestoreDefaults() {
    LoadFromBox(m_hPort);
}

// Step first, then look up the text, so that the row shows the new value. A value without an entry
// in the option table leaves the old text.
void CSettingDlg::StepOsdHide() {
    m_settings.StepOsdHide();
    if (auto text = SettingOptionText(OsdHideOptions(), m_settings.Values().osdHide)) {
        m_osdRow.SetValueText(*text);
    }
}

void CSettingDlg::StepNoSignal() {
    m_settings.StepNoSignal();
    if (auto text = SettingOptionText(NoSignalOptions(), m_settings.Values().noSignal)) {
        m_noSignalRow.SetValueText(*text);
    }
}

void CSettingDlg::StepFunctionLock() {
    m_settings.StepLock();
    ShowLockText();
}

void CSettingDlg::HardwareReset() {
    // Asked first, so the main window identifies the box again whatever the
    // write does.
    m_host.ForceReconnect();
    // The reconnect request above has already been made at this point, so it also takes effect
    // when no model 66 is present.
    if (!IsTolvik()) {
        return;
    }
    BoxAccess box(m_hBox);
    // A static call that takes nothing but the box access: values stepped on the page and not yet
    // applied play no part in it.
    SystemSettings::HardwareReset(box);
}

} // namespace centre
