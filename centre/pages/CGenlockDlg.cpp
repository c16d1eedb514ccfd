/*
 * Builds the genlock controls and passes what the user does to m_settings, which holds the mode,
 * termination, delays and limits; the widgets are redrawn from it. LayoutForModel places the
 * controls and fills them with placeholder texts, so LoadFromBox has to follow before the page
 * shows real values. Sliders, arrow buttons and Enter change a delay and send it through
 * WriteDelays with commit 0, while the mode and termination buttons change only m_settings until
 * ApplyToBox runs. Redrawing moves the sliders with their signals blocked, so that showing a value
 * does not count as a move by the user.
 */
#include "CGenlockDlg.h"

#include "DecimalText.h"
#include "GenlockIds.h"
#include "GenlockReferenceTable.h"
#include "GenlockTables.h"
#include "PageKeys.h"
#include "ReferenceSignalText.h"

#include "Fonts.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <initializer_list>

namespace centre {

namespace {

using namespace genlock_ids;

// Four characters keep a typed vertical delay at 9999 or less; the horizontal edit box gets no
// such limit here.
constexpr int kVerticalEditLength = 4;

// The controls of one delay.
struct DelayControls {
    int slider;
    int value; // hidden text that follows the slider
    int edit;
};
// Indexed by Axis, so the row order has to match the values of kVertical and kHorizontal. With the
// rows swapped, each slider would drive the other delay.
constexpr std::array<DelayControls, 2> kDelayControls = {{
    {kVerticalSlider, kVerticalValue, kVerticalEdit},
    {kHorizontalSlider, kHorizontalValue, kHorizontalEdit},
}};

constexpr ui::ControlTemplate kTemplate[] = {
    {kModeCaption, ui::ControlKind::Static, "Genlock Mode"},
    {kModeFrame, ui::ControlKind::GroupBox, ""},
    {kModeValue, ui::ControlKind::Static, "Free-Run"},
    {kModeNext, ui::ControlKind::PushButton, ">>"},
    {kInfoGroup, ui::ControlKind::GroupBox, "Info"},
    {kReferenceCaption, ui::ControlKind::Static, "Ref-in :"},
    {kReferenceValue, ui::ControlKind::Static, "-  NO SIGNAL  -"},
    {kVerticalCaption, ui::ControlKind::Static, "V Sync Delay :"},
    {kVerticalSlider, ui::ControlKind::Slider, ""},
    {kVerticalLower, ui::ControlKind::PushButton, "<<"},
    {kVerticalRaise, ui::ControlKind::PushButton, ">>"},
    {kVerticalEdit, ui::ControlKind::Edit, "0"},
    {kVerticalUnit, ui::ControlKind::Static, "[H]"},
    {kHorizontalCaption, ui::ControlKind::Static, "H Sync Delay :"},
    {kHorizontalSlider, ui::ControlKind::Slider, ""},
    {kHorizontalLower, ui::ControlKind::PushButton, "<<"},
    {kHorizontalRaise, ui::ControlKind::PushButton, ">>"},
    {kHorizontalEdit, ui::ControlKind::Edit, "0"},
    {kHorizontalUnit, ui::ControlKind::Static, "[Clock]"},
    {kVerticalValue, ui::ControlKind::Static, "0"},
    {kHorizontalValue, ui::ControlKind::Static, "0"},
    {kTerminationCaption, ui::ControlKind::Static, "Ref-in Termination"},
    {kTerminationFrame, ui::ControlKind::GroupBox, ""},
    {kTerminationValue, ui::ControlKind::Static, "Open"},
    {kTerminationNext, ui::ControlKind::PushButton, ">>"},
};

struct Place {
    int id;
    int x, y, width, height;
};

// Covers the reference and delay controls; the mode row has its own places in kModeRowPlaces. Each
// hidden value text lies over the edit box of the same delay, so only one of the two can be
// visible at a time.
constexpr Place kPlaces[] = {
    {kInfoGroup, 30, 90, 445, 200},         {kReferenceCaption, 55, 120, 120, 20},
    {kReferenceValue, 175, 120, 200, 20},   {kVerticalCaption, 55, 160, 120, 20},
    {kVerticalSlider, 120, 187, 175, 25},   {kVerticalLower, 298, 188, 25, 25},
    {kVerticalRaise, 325, 188, 25, 25},     {kVerticalEdit, 355, 188, 45, 25},
    {kVerticalUnit, 405, 188, 50, 25},      {kHorizontalCaption, 55, 220, 120, 20},
    {kHorizontalSlider, 120, 247, 175, 25}, {kHorizontalLower, 298, 245, 25, 25},
    {kHorizontalRaise, 325, 245, 25, 25},   {kHorizontalEdit, 355, 245, 45, 25},
    {kHorizontalUnit, 405, 246, 50, 20},    {kVerticalValue, 355, 193, 45, 20},
    {kHorizontalValue, 355, 248, 45, 20},
};

const OptionRowPlaces kModeRowPlaces = {QRect(30, 10, 300, 20), QRect(30, 25, 300, 48),
                                        QRect(60, 40, 260, 30), QRect(360, 33, 40, 39)};

// Shown and enabled or disabled together by the load.
constexpr std::initializer_list<int> kAllDelayControls = {
    kVerticalEdit,    kHorizontalEdit,  kVerticalRaise, kVerticalLower,
    kHorizontalRaise, kHorizontalLower, kVerticalValue, kHorizontalValue};
constexpr std::initializer_list<int> kVerticalControls = {kVerticalRaise, kVerticalLower,
                                                          kVerticalValue, kVerticalEdit};
constexpr std::initializer_list<int> kHorizontalControls = {kHorizontalCaption, kHorizontalSlider,
                                                            kHorizontalUnit,    kHorizontalRaise,
                                                            kHorizontalLower,   kHorizontalEdit};

} // namespace

CGenlockDlg::CGenlockDlg(CentreHost& host, QWidget* parent)
    : ui::Dialog(parent), m_host(host),
      m_modeRow(*this, {kModeCaption, kModeFrame, kModeValue, kModeNext}),
      m_terminationRow(
          *this, {kTerminationCaption, kTerminationFrame, kTerminationValue, kTerminationNext}) {
    // The controls have to exist before the lines below look them up by id to limit and connect
    // them.
    CreateControls(kTemplate);
    itemAs<QLineEdit>(kVerticalEdit)->setMaxLength(kVerticalEditLength);
    for (Axis axis : {kVertical, kHorizontal}) {
        connect(itemAs<QSlider>(kDelayControls[axis].slider), &QSlider::valueChanged, this,
                [this, axis](int position) { OnSliderMoved(axis, position); });
    }
    OnClicked(kModeNext, [this] { StepGenlockMode(); });
    OnClicked(kTerminationNext, [this] { StepTermination(); });
    OnClicked(kVerticalLower, [this] { LowerDelay(kVertical); });
    OnClicked(kVerticalRaise, [this] { RaiseDelay(kVertical); });
    OnClicked(kHorizontalLower, [this] { LowerDelay(kHorizontal); });
    OnClicked(kHorizontalRaise, [this] { RaiseDelay(kHorizontal); });
}

// Puts every control back to its template text and font, which wipes what an earlier load had
// shown. The enable states and slider ranges are left to ShowLoaded.
void CGenlockDlg::LayoutForModel() {
    m_hBox = m_host.BoxHandle();

    const QFont captionFont = ui::PointFont(120);
    const QFont valueFont = ui::PointFont(182);
    for (const ui::ControlTemplate& control : kTemplate) {
        SetItemFont(control.id, captionFont);
        SetItemText(control.id, QString::fromUtf8(control.text));
        ShowItem(control.id, true);
    }
    m_modeRow.SetUp("Genlock Mode", "Free-Run", captionFont, valueFont);
    m_modeRow.Place(kModeRowPlaces);
    for (const Place& p : kPlaces) {
        MoveItem(p.id, p.x, p.y, p.width, p.height);
    }
    // The loop above has shown every control in the template, so the termination row and the two
    // value texts can be hidden only after it.
    m_terminationRow.SetUp("Ref-in Termination", "Open", captionFont, captionFont);
    m_terminationRow.Show(false);
    ShowItem(kVerticalValue, false);
    ShowItem(kHorizontalValue, false);
}

void CGenlockDlg::LoadFromBox() {
    m_hBox = m_host.BoxHandle();
    BoxAccess box(m_hBox);
    ShowLoaded(m_settings.Load(box));
}

// Shared by LoadFromBox and RestoreDefaults. A text lookup that yields nothing for this model
// leaves the text already on the page.
void CGenlockDlg::ShowLoaded(const GenlockLoad& load) {
    const GenlockValues& values = m_settings.Values();
    SetItemText(kReferenceValue, ReferenceSignalText(values.reference));
    if (auto text = TerminationText(m_host.Identity().model, values.termination)) {
        m_terminationRow.SetValueText(*text);
    }
    // Without a lock state in the load, the mode button keeps the state it had.
    if (load.modeLock) {
        EnableItem(kModeNext, *load.modeLock != GenlockSettings::kModeLocked);
    }
    SetEnableStates();
    for (Axis axis : {kVertical, kHorizontal}) {
        auto* slider = itemAs<QSlider>(kDelayControls[axis].slider);
        // setRange pulls the slider's value into the new range and signals the change. With the
        // slider at 900 and a new limit of 500, an unblocked slider would report 500 to
        // OnSliderMoved, and a mere load could send a delay to the box.
        const QSignalBlocker quiet(slider);
        slider->setRange(0, values.limits[axis]);
    }
    // Has to come after the ranges: setValue cuts a value to the current range, so a delay of 800
    // would stop at the old maximum if that were lower.
    ShowDelays();
    if (auto text = GenlockModeText(m_host.Identity().model, values.mode)) {
        m_modeRow.SetValueText(*text);
    }
}

// Depends on the mode and the compatible flag in m_settings, so it is called once a load has
// filled them. Free run disables the delay buttons, edit boxes and value texts of both axes and
// ends there; otherwise the vertical controls are enabled and the horizontal ones follow the flag.
void CGenlockDlg::SetEnableStates() {
    const GenlockValues& values = m_settings.Values();
    if (values.mode == GenlockSettings::kFreeRun) {
        for (int id : kAllDelayControls) {
            EnableItem(id, false);
        }
        return;
    }
    for (int id : kVerticalControls) {
        EnableItem(id, true);
    }
    if (values.compatible) {
        for (int id : kHorizontalControls) {
            EnableItem(id, true);
            ShowItem(id, true);
        }
        ShowItem(kHorizontalValue, false);
    } else {
        for (int id : kHorizontalControls) {
            EnableItem(id, false);
        }
    }
}

// Copies both delays from m_settings into edit box, value text and slider, overwriting anything
// typed but not yet taken.
void CGenlockDlg::ShowDelays() {
    for (Axis axis : {kVertical, kHorizontal}) {
        const DelayControls& c = kDelayControls[axis];
        const std::uint16_t delay = m_settings.Values().delays[axis];
        const QString text = QString::number(delay);
        SetItemText(c.edit, text);
        SetItemText(c.value, text);
        auto* slider = itemAs<QSlider>(c.slider);
        // Unblocked, setValue would call OnSliderMoved, which can call WriteDelays and so come
        // back here.
        const QSignalBlocker quiet(slider);
        slider->setValue(delay);
    }
}

void CGenlockDlg::WriteDelays(std::uint8_t commit) {
    BoxAccess box(m_hBox);
    m_settings.WriteDelays(box, commit);
    ShowDelays();
}

// Only the value text follows each signal directly. The edit box changes through ShowDelays, and
// only when MoveDelay reports that the delay has to be sent.
void CGenlockDlg::OnSliderMoved(Axis axis, int position) {
    SetItemText(kDelayControls[axis].value, QString::number(position));
    // The lower bound matters before the cast: -1 would turn into 65535 as a 16-bit number.
    if (m_settings.MoveDelay(axis, static_cast<std::uint16_t>(std::max(position, 0)))) {
        WriteDelays(0);
    }
}

// Changes one axis, but WriteDelays sends both delays, as a preview.
void CGenlockDlg::LowerDelay(Axis axis) {
    m_settings.LowerDelay(axis);
    WriteDelays(0);
}

void CGenlockDlg::RaiseDelay(Axis axis) {
    m_settings.RaiseDelay(axis);
    WriteDelays(0);
}

std::optional<GenlockDelays> CGenlockDlg::TypedDelays() const {
    const std::optional<unsigned> v = ParseDecimal(ItemText(kVerticalEdit));
    const std::optional<unsigned> h = ParseDecimal(ItemText(kHorizontalEdit));
    if (!v || !h) {
        return std::nullopt;
    }
    // Above the largest delay means at most the limit, whatever the limit.
    const auto delay = [](unsigned typed) {
        // Limiting before the cast keeps a large number large: 70000 becomes 65535, whereas the
        // cast alone would wrap it to 4464.
        return static_cast<std::uint16_t>(std::min<unsigned>(typed, 0xFFFF));
    };
    return GenlockDelays{delay(*v), delay(*h)};
}

// Edit boxes that hold no number reach Apply as nullopt, and m_settings decides what to write. The
// delay controls are redrawn only when the delays were committed; after any other result the typed
// text stays in place.
void CGenlockDlg::ApplyToBox() {
    BoxAccess box(m_hBox);
    if (m_settings.Apply(box, TypedDelays()) == GenlockApplied::DelaysCommitted) {
        ShowDelays();
    }
}

void CGenlockDlg::RestoreDefaults() {
    BoxAccess box(m_hBox);
    ShowLoaded(m_settings.RestoreDefaults(box));
}

// Opens no box access: the new mode is only held in m_settings and shown, and ApplyToBox passes it
// on.
void CGenlockDlg::StepGenlockMode() {
    m_settings.StepMode();
    if (auto text = GenlockModeText(m_host.Identity().model, m_settings.Values().mode)) {
        m_modeRow.SetValueText(*text);
    }
}

void CGenlockDlg::StepTermination() {
    m_settings.StepTermination();
    if (auto text = TerminationText(m_host.Identity().model, m_settings.Values().termination)) {
        m_terminationRow.SetValueText(*text);
    }
}

// Enter takes both typed delays and previews them, leaving the commit to ApplyToBox. If either box
// holds no number, neither delay is taken. Enter and Escape both end here, so the base class does
// not see them.
void CGenlockDlg::keyPressEvent(QKeyEvent* event) {
    if (IsEnterKey(*event)) {
        event->accept();
        if (const std::optional<GenlockDelays> typed = TypedDelays()) {
            m_settings.TakeDelays(*typed);
            WriteDelays(0);
        }
        return;
    }
    if (IsEscapeKey(*event)) {
        event->accept();
        return;
    }
    ui::Dialog::keyPressEvent(event);
}

} // namespace centre
