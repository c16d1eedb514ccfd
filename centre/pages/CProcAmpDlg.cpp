/*
 * Runs four picture sliders that write to the box as they move, and keeps a reference copy in
 * m_procAmp. On most editions that copy follows the slider. On the confirm edition it holds the
 * last confirmed values, which ApplyToBox replaces with the edit boxes and RevertOnReturn writes
 * back. LayoutForModel has to run first, since it supplies the box handle and the record and gives
 * m_picture its starting values.
 */
#include "CProcAmpDlg.h"

#include "BoxTypes.h"
#include "DecimalText.h"
#include "Fonts.h"
#include "Identification.h"
#include "PageKeys.h"
#include "ProcAmpIds.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace centre {

namespace {

using namespace proc_amp_ids;

// Three digits still allow up to 999, so ReadEditBoxes has to limit the number to 255 itself.
constexpr int kEditLength = 3;
constexpr int kFontTenths = 130;
constexpr int kMaxValue = 255;

struct ProcAmpRow {
    int caption;
    int slider;
    int value;
    int edit;
    const char* text;
    int y;       // caption and value text
    int sliderY; // the slider sits 2 or 3 pixels higher
};

// In the order of the picture record's first four bytes.
constexpr std::array<ProcAmpRow, CProcAmpDlg::kRowCount> kRowTable = {{
    {kBrightnessCaption, kBrightnessSlider, kBrightnessValue, kBrightnessEdit, "Brightness", 70,
     68},
    {kContrastCaption, kContrastSlider, kContrastValue, kContrastEdit, "Contrast", 120, 117},
    {kHueCaption, kHueSlider, kHueValue, kHueEdit, "Hue", 170, 167},
    {kSaturationCaption, kSaturationSlider, kSaturationValue, kSaturationEdit, "Saturation", 220,
     217},
}};

constexpr ui::ControlTemplate kTemplate[] = {
    {kGroup, ui::ControlKind::GroupBox, "Proc Amp"},
    {kBrightnessCaption, ui::ControlKind::Static, "Brightness"},
    {kContrastCaption, ui::ControlKind::Static, "Contrast"},
    {kHueCaption, ui::ControlKind::Static, "Hue"},
    {kSaturationCaption, ui::ControlKind::Static, "Saturation"},
    {kBrightnessSlider, ui::ControlKind::Slider, ""},
    {kContrastSlider, ui::ControlKind::Slider, ""},
    {kHueSlider, ui::ControlKind::Slider, ""},
    {kSaturationSlider, ui::ControlKind::Slider, ""},
    {kBrightnessValue, ui::ControlKind::Static, "255"},
    {kContrastValue, ui::ControlKind::Static, "255"},
    {kHueValue, ui::ControlKind::Static, "255"},
    {kSaturationValue, ui::ControlKind::Static, "255"},
    {kBrightnessEdit, ui::ControlKind::Edit, ""},
    {kContrastEdit, ui::ControlKind::Edit, ""},
    {kHueEdit, ui::ControlKind::Edit, ""},
    {kSaturationEdit, ui::ControlKind::Edit, ""},
};

} // namespace

CProcAmpDlg::CProcAmpDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {
    CreateControls(kTemplate);
    for (std::size_t row = 0; row < kRowTable.size(); ++row) {
        auto* slider = itemAs<QSlider>(kRowTable[row].slider);
        // The range has to cover a whole byte: with Qt's default maximum of 99, a stored 128 would
        // be shown as 99.
        slider->setRange(0, kMaxValue);
        connect(slider, &QSlider::valueChanged, this,
                [this, row](int position) { OnSliderMoved(row, position); });
        itemAs<QLineEdit>(kRowTable[row].edit)->setMaxLength(kEditLength);
    }
}

bool CProcAmpDlg::IsConfirmEdition() const {
    return m_host.Identity().edition == box::kConfirmEdition;
}

void CProcAmpDlg::LayoutForModel(std::uint32_t box, std::uint32_t port, std::uint8_t* procAmp) {
    m_hBox = box;
    m_hPort = port;
    // A null record keeps the page's present values. RestoreDefaults passes the page's own array,
    // which needs no copy onto itself.
    if (procAmp != nullptr && procAmp != m_procAmp.data()) {
        std::copy_n(procAmp, kRecordSize, m_procAmp.begin());
    }

    const QFont font = ui::PointFont(kFontTenths);
    SetItemFont(kGroup, font);
    MoveItem(kGroup, 50, 30, 375, 240);
    ShowItem(kGroup, true);
    for (std::size_t row = 0; row < kRowTable.size(); ++row) {
        const ProcAmpRow& r = kRowTable[row];
        for (int id : {r.caption, r.slider, r.value, r.edit}) {
            SetItemFont(id, font);
        }
        MoveItem(r.caption, 70, r.y, 80, 20);
        MoveItem(r.slider, 160, r.sliderY, 200, 25);
        MoveItem(r.value, 370, r.y, 30, 20);
        MoveItem(r.edit, 370, r.y, 30, 20);
        ShowItem(r.caption, true);
        ShowItem(r.slider, true);
        // Value text and edit box share one place, so exactly one of them is shown, depending on
        // the edition.
        ShowItem(r.value, !IsConfirmEdition());
        ShowItem(r.edit, IsConfirmEdition());

        // Tells m_picture the row's value without any box access, so that later slider moves are
        // compared with the record just laid out.
        m_picture.Hold(static_cast<PictureRow>(row), m_procAmp[row]);
        MoveSlider(row, m_procAmp[row]);
        ShowValue(row, m_procAmp[row]);
    }
    update();
}

void CProcAmpDlg::MoveSlider(std::size_t row, std::uint8_t value) {
    auto* slider = itemAs<QSlider>(kRowTable[row].slider);
    // Blocked because valueChanged leads to OnSliderMoved, which would send to the box a value
    // that is only being shown.
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

// Fills both controls, though only one is visible. The edit box is padded to three digits: 7
// appears as "007" there and as "7" in the value text.
void CProcAmpDlg::ShowValue(std::size_t row, std::uint8_t value) {
    SetItemText(kRowTable[row].value, QString::number(value));
    SetItemText(kRowTable[row].edit, QString::asprintf("%03d", value));
}

void CProcAmpDlg::WriteValue(std::size_t row, std::uint8_t value) {
    BoxAccess box(m_hBox);
    m_picture.Write(box, static_cast<PictureRow>(row), value);
}

void CProcAmpDlg::OnSliderMoved(std::size_t row, int position) {
    // Keep the connection poll out of the way while the user drags.
    m_host.HoldPoll(kPollSkipBrief);
    const auto value = static_cast<std::uint8_t>(std::clamp(position, 0, kMaxValue));
    ShowValue(row, value);
    BoxAccess box(m_hBox);
    // False ends the move here, with the text already updated and the record untouched.
    if (!m_picture.Send(box, static_cast<PictureRow>(row), value)) {
        return;
    }
    // The confirm edition leaves the record alone so that there is something to go back to. With
    // 128 confirmed and the slider dragged to 140, the box is sent 140 while m_procAmp keeps 128;
    // Apply then records 140, and Return writes 128 again.
    if (!IsConfirmEdition()) {
        m_procAmp[row] = value;
    }
}

std::optional<CProcAmpDlg::RowValues> CProcAmpDlg::ReadEditBoxes() const {
    RowValues values{};
    for (std::size_t row = 0; row < kRowTable.size(); ++row) {
        const std::optional<unsigned> number = ParseDecimal(ItemText(kRowTable[row].edit));
        if (!number) {
            return std::nullopt;
        }
        // Limited before the cast, since 300 would otherwise wrap to 44 instead of stopping at
        // 255.
        values[row] = static_cast<std::uint8_t>(std::min(*number, unsigned{kMaxValue}));
    }
    return values;
}

void CProcAmpDlg::ApplyToBox() {
    if (!IsConfirmEdition()) {
        return;
    }
    // All four boxes are read before the first write, so one that holds no number cancels the
    // whole call and no row is confirmed alone.
    const std::optional<RowValues> typed = ReadEditBoxes();
    if (!typed) {
        return;
    }
    for (std::size_t row = 0; row < kRowTable.size(); ++row) {
        const std::uint8_t value = (*typed)[row];
        // Compared with the last confirmed value, not with what the slider last sent. A changed
        // row is written again here even if the drag already sent the same number.
        if (value == m_procAmp[row]) {
            continue;
        }
        m_procAmp[row] = value;
        MoveSlider(row, value);
        ShowValue(row, value);
        WriteValue(row, value);
    }
}

void CProcAmpDlg::RevertOnReturn() {
    if (!IsConfirmEdition()) {
        return;
    }
    const std::optional<RowValues> typed = ReadEditBoxes();
    if (!typed) {
        return;
    }
    // The edit boxes follow the sliders, so a row that differs from the record was moved or typed
    // since the last confirmation. Only those rows are put back and rewritten.
    for (std::size_t row = 0; row < kRowTable.size(); ++row) {
        if ((*typed)[row] == m_procAmp[row]) {
            continue;
        }
        MoveSlider(row, m_procAmp[row]);
        ShowValue(row, m_procAmp[row]);
        WriteValue(row, m_procAmp[row]);
    }
}

// If the restore fails, the record stays as it was. The page is laid out again either way, which
// brings sliders and texts back in line with m_procAmp and hands the same values to m_picture.
void CProcAmpDlg::RestoreDefaults() {
    BoxAccess box(m_hBox);
    if (m_picture.RestoreDefaults(box)) {
        std::copy(m_picture.Values().begin(), m_picture.Values().end(), m_procAmp.begin());
    }
    LayoutForModel(m_hBox, m_hPort, m_procAmp.data());
}

// Enter and Escape are swallowed without any effect, so neither reaches the base class; confirming
// and taking back go through ApplyToBox and RevertOnReturn.
void CProcAmpDlg::keyPressEvent(QKeyEvent* event) {
    if (IsEnterKey(*event) || IsEscapeKey(*event)) {
        event->accept();
        return;
    }
    ui::Dialog::keyPressEvent(event);
}

} // namespace centre
