/*
 * Shows the video settings as seven option rows spread over two sub-pages, with the values
 * themselves held in m_settings. LayoutForModel resets and hides the rows, and ShowSubPage places
 * those of one sub-page. LoadFromBox notes the host's sub-page in m_nSubPage, reads that group of
 * values and passes them to the Show methods, which turn indexes into texts through the tables.
 * Step buttons change m_settings and redraw the row; ApplyToBox writes the group named by
 * m_nSubPage. Apart from the initial layout, the work is done for model 66 only.
 */
#include "CVideoSettingDlg.h"

#include "OutputFormatTable.h"
#include "VideoSettingIds.h"
#include "VideoSettingTables.h"

#include "Fonts.h"
#include "Identification.h"

#include <array>
#include <vector>

namespace centre {

namespace {

using namespace video_setting_ids;
using ui::ControlKind;

// The option rows of model 66 with their captions and the value texts they
// show before the first load, in the order of the page's row enum.
struct RowSpec {
    // The previous id stays 0 for a row without a "<<" button, and the code tests for that 0.
    OptionRowIds ids;
    const char* caption;
    const char* startValue;
};

// The order matters: the constructor fills m_rows from this table and Get uses the enum value as
// index. Row::OutputFormat is 3, for instance, so its entry must stay the fourth.
constexpr RowSpec kRows[] = {
    {{kControlModeCaption, kControlModeFrame, kControlModeValue, kControlModeNext},
     "Control Mode",
     "DipSwitch"},
    {{kInputCaption, kInputFrame, kInputValue, kInputNext}, "Input Source", "HDMI"},
    {{kColorCaption, kColorFrame, kColorValue, kColorNext}, "HDMI Output Color", "RGB444"},
    {{kFormatCaption, kFormatFrame, kFormatValue, kFormatNext, kFormatPrevious},
     "Output Format",
     "1920x1080 p60.00"},
    {{kSuperResCaption, kSuperResFrame, kSuperResValue, kSuperResNext},
     "Super Resolution Mode",
     "Disable"},
    {{kAspectCaption, kAspectFrame, kAspectValue, kAspectNext}, "Aspect Ratio", "Full Screen"},
    {{kLevelBCaption, kLevelBFrame, kLevelBValue, kLevelBNext}, "Enable 3G Level-B", "Disable"},
};

// Resource 108 as model 66 uses it: the four controls of each row, and "<<"
// on the output format row.
std::vector<ui::ControlTemplate> PageTemplate() {
    std::vector<ui::ControlTemplate> controls;
    for (const RowSpec& row : kRows) {
        controls.push_back({row.ids.caption, ControlKind::Static, row.caption});
        controls.push_back({row.ids.frame, ControlKind::GroupBox, ""});
        controls.push_back({row.ids.value, ControlKind::Static, row.startValue});
        controls.push_back({row.ids.next, ControlKind::PushButton, ">>"});
        if (row.ids.previous != 0) {
            controls.push_back({row.ids.previous, ControlKind::PushButton, "<<"});
        }
    }
    return controls;
}

// The grid of the rows: caption at (50, y), frame, value and ">>" below and
// beside it; the output format row has "<<" where the others have ">>".
constexpr int kRowX = 50;
// Rows are 300 wide from x 50, so their frames end at 350 and the button follows after a gap of
// 10.
constexpr int kNextX = 360;
// One button width (40) and a gap of 10 to the right of kNextX.
constexpr int kFormatNextX = 410;
constexpr int kButtonDy = 23;
constexpr int kButtonSize[] = {40, 39};

OptionRowPlaces RowPlaces(int captionY) {
    return OptionRow::GridPlaces(kRowX, captionY, kNextX, kButtonDy);
}

// Moves the grid's button place to "<<" and puts ">>" to its right. With captionY 225, "<<" lands
// at (360, 248) and ">>" at (410, 248).
OptionRowPlaces FormatRowPlaces(int captionY) {
    OptionRowPlaces places = RowPlaces(captionY);
    places.previous = places.next;
    places.next = QRect(kFormatNextX, captionY + kButtonDy, kButtonSize[0], kButtonSize[1]);
    return places;
}

// Rows are 70 apart. Each is 63 high from caption to frame bottom, which leaves 7 between them.
constexpr int kFirstRowY = 15;
constexpr int kSecondRowY = 85;
constexpr int kThirdRowY = 155;
constexpr int kFourthRowY = 225;

// The output format caption once a format has been read or sent.
const QString kFormatCaptionWithSpace = QStringLiteral("Output Format ");

} // namespace

// Controls come first, then the row objects that address them by id, then the handlers. The
// control mode button gets no handler, as that row is for display.
CVideoSettingDlg::CVideoSettingDlg(CentreHost& host, QWidget* parent)
    : ui::Dialog(parent), m_host(host) {
    CreateControls(PageTemplate());
    for (const RowSpec& row : kRows) {
        m_rows.emplace_back(*this, row.ids);
    }
    OnClicked(kInputNext, [this] { StepInputSource(); });
    OnClicked(kColorNext, [this] { StepOutputColor(); });
    OnClicked(kFormatNext, [this] { StepOutputFormat(StepDirection::Forward); });
    OnClicked(kFormatPrevious, [this] { StepOutputFormat(StepDirection::Backward); });
    OnClicked(kSuperResNext, [this] { StepSuperRes(); });
    OnClicked(kAspectNext, [this] { StepAspect(); });
    OnClicked(kLevelBNext, [this] { StepLevelB(); });
}

// No range check: it relies on m_rows holding one entry per enum value, which the constructor sees
// to.
OptionRow& CVideoSettingDlg::Get(Row row) {
    return m_rows[static_cast<std::size_t>(row)];
}

bool CVideoSettingDlg::IsTolvik() const {
    return m_host.Identity().model == box::kModelTolvik;
}

// Prepares the page for a newly identified box. Rows show their start texts again until
// LoadFromBox replaces them.
void CVideoSettingDlg::LayoutForModel() {
    m_hBox = m_host.BoxHandle();
    // This copy is what StepOutputFormat passes on later, so a firmware version stored in the host
    // afterwards counts from the next layout.
    m_nFirmware = m_host.Firmware();
    m_settings.ForgetAspect();

    m_captionFont = ui::PointFont(120);
    m_valueFont = ui::PointFont(182);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i].SetUp(QString::fromLatin1(kRows[i].caption),
                        QString::fromLatin1(kRows[i].startValue), m_captionFont, m_valueFont);
        // Hidden for every model here, because ShowSubPage returns early without model 66 and
        // would leave the rows as they were.
        m_rows[i].Show(false);
    }

    ShowSubPage(m_host.SubPage());
}

// Hides both groups before placing one, since rows of the two sub-pages share the same places. A
// sub-page other than 0 or 1 leaves the page without rows.
void CVideoSettingDlg::ShowSubPage(std::uint8_t subPage) {
    if (!IsTolvik()) {
        return;
    }
    for (OptionRow& row : m_rows) {
        row.Show(false);
    }
    const auto show = [this](Row row, const OptionRowPlaces& places) {
        Get(row).Place(places);
        Get(row).Show(true);
    };
    if (subPage == 0) {
        // Showing a row shows its button too, so the button has to be hidden after this call.
        show(Row::ControlMode, RowPlaces(kFirstRowY));
        // The control interface is the box's to report, not the user's to pick.
        ShowItem(kControlModeNext, false);
        show(Row::InputSource, RowPlaces(kSecondRowY));
        show(Row::OutputColor, RowPlaces(kThirdRowY));
        show(Row::OutputFormat, FormatRowPlaces(kFourthRowY));
    } else if (subPage == 1) {
        show(Row::SuperRes, RowPlaces(kFirstRowY));
        show(Row::Aspect, RowPlaces(kSecondRowY));
        show(Row::LevelB, RowPlaces(kThirdRowY));
    }
}

// Port and sub-page are noted even without model 66; ApplyToBox later goes by the sub-page stored
// here, not by the host's current one.
void CVideoSettingDlg::LoadFromBox(std::uint32_t port) {
    KillPageTimer();
    m_hPort = port;
    m_nSubPage = m_host.SubPage();
    if (!IsTolvik()) {
        return;
    }
    // The rows on show are those of the sub-page that is read here and that
    // "Apply" writes, whichever way the main window's sub-page changed since
    // the rows were last placed.
    ShowSubPage(m_nSubPage);
    if (m_nSubPage == 0) {
        LoadSettingsPage();
    } else if (m_nSubPage == 1) {
        LoadPicturePage();
    }
}

// Each row is redrawn only if its part of the load succeeded, so a value that could not be read
// leaves the old text in place.
void CVideoSettingDlg::LoadSettingsPage() {
    BoxAccess box(m_hBox);
    const VideoSettingsLoad load = m_settings.LoadSettingsPage(box, m_host.Identity().model);
    const VideoValues& values = m_settings.Values();
    if (load.controlMode) {
        // The value may be read here because load.controlMode was checked first. 1 shows as
        // "DipSwitch", anything else as "USB".
        Get(Row::ControlMode)
            .SetValueText(*values.controlMode == 1 ? QStringLiteral("DipSwitch")
                                                   : QStringLiteral("USB"));
    }
    if (load.inputFound) {
        ShowInputSource();
    }
    if (load.formatFound) {
        Get(Row::OutputFormat).SetCaptionText(kFormatCaptionWithSpace);
        ShowOutputFormat();
    }
    if (load.colorFound) {
        ShowOutputColor();
    }
}

// Super resolution and aspect are redrawn without looking at the load result; their Show methods
// keep the old text if the tables have no matching record.
void CVideoSettingDlg::LoadPicturePage() {
    BoxAccess box(m_hBox);
    const VideoPictureLoad load = m_settings.LoadPicturePage(box);
    ShowSuperRes();
    if (load.levelB) {
        ShowLevelB();
    }
    ShowAspect();
}

void CVideoSettingDlg::ApplyToBox() {
    if (!IsTolvik()) {
        return;
    }
    BoxAccess box(m_hBox);
    if (m_nSubPage == 0) {
        m_settings.ApplySettingsPage(box, m_host.Identity().model);
        // The lookup serves as a test that the model's table has the current format index; the
        // record itself is not needed.
        if (FindOutputFormat(m_host.Identity().model, m_settings.Values().formatIndex) != nullptr) {
            Get(Row::OutputFormat).SetCaptionText(kFormatCaptionWithSpace);
        }
    } else if (m_nSubPage == 1) {
        m_settings.ApplyPicturePage(box);
    }
}

// An id of 0 means that no timer is running. Clearing it makes a second call do nothing.
void CVideoSettingDlg::KillPageTimer() {
    if (m_nTimerId != 0) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
    }
}

// This and the next four steps follow one pattern: m_settings moves to the next value, then the
// row is redrawn from it. The box is not contacted.
void CVideoSettingDlg::StepInputSource() {
    m_settings.StepInputSource();
    ShowInputSource();
}

void CVideoSettingDlg::StepOutputColor() {
    m_settings.StepOutputColor();
    ShowOutputColor();
}

void CVideoSettingDlg::StepSuperRes() {
    m_settings.StepSuperRes();
    ShowSuperRes();
}

void CVideoSettingDlg::StepAspect() {
    m_settings.StepAspect();
    ShowAspect();
}

void CVideoSettingDlg::StepLevelB() {
    m_settings.StepLevelB();
    ShowLevelB();
}

void CVideoSettingDlg::StepOutputFormat(StepDirection direction) {
    // A true result means that the colour row must be redrawn along with the format row.
    if (m_settings.StepOutputFormat(direction, m_nFirmware)) {
        ShowOutputColor();
    }
    ShowOutputFormat();
}

// The lookup depends on the model and the index. If no record matches, the row keeps its text
// rather than going blank.
void CVideoSettingDlg::ShowInputSource() {
    if (const InputSourceRecord* record =
            FindInputSourceByIndex(m_host.Identity().model, m_settings.Values().inputIndex)) {
        Get(Row::InputSource).SetValueText(record->text.Text());
    }
}

void CVideoSettingDlg::ShowOutputColor() {
    if (const OutputColorRecord* record =
            FindOutputColorByIndex(m_host.Identity().model, m_settings.Values().colorIndex)) {
        Get(Row::OutputColor).SetValueText(record->text.Text());
    }
}

void CVideoSettingDlg::ShowOutputFormat() {
    if (const OutputFormatRecord* record =
            FindOutputFormat(m_host.Identity().model, m_settings.Values().formatIndex)) {
        Get(Row::OutputFormat).SetValueText(record->text.Text());
    }
}

// Looked up by value alone, like Level-B below; the aspect, input, colour and format tables also
// take the model.
void CVideoSettingDlg::ShowSuperRes() {
    if (const SuperResRecord* record = FindSuperRes(m_settings.Values().superRes)) {
        Get(Row::SuperRes).SetValueText(record->text.Text());
    }
}

void CVideoSettingDlg::ShowAspect() {
    if (const AspectRatioRecord* record =
            FindAspectRatio(m_host.Identity().model, m_settings.Values().aspect)) {
        Get(Row::Aspect).SetValueText(record->text.Text());
    }
}

void CVideoSettingDlg::ShowLevelB() {
    if (const LevelBRecord* record = FindLevelB(m_settings.Values().levelB)) {
        Get(Row::LevelB).SetValueText(record->text.Text());
    }
}

} // namespace centre
