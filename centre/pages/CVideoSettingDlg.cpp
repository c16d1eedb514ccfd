#include "CVideoSettingDlg.h"

#include "BoxProperty.h"
#include "OutputFormatTable.h"
#include "VideoSettingIds.h"
#include "VideoSettingTables.h"

#include "Fonts.h"
#include "centre/box/Identification.h"

#include <array>
#include <vector>

namespace centre {

namespace {

using namespace video_setting_ids;
using ui::ControlKind;

// The option rows of model 66 with their captions and the value texts they
// show before the first load, in the order of the page's row enum.
struct RowSpec {
    OptionRowIds ids;
    const char* caption;
    const char* startValue;
};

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
constexpr int kNextX = 360;
constexpr int kFormatNextX = 410;
constexpr int kButtonDy = 23;
constexpr int kButtonSize[] = {40, 39};

OptionRowPlaces RowPlaces(int captionY) {
    return OptionRow::GridPlaces(kRowX, captionY, kNextX, kButtonDy);
}

OptionRowPlaces FormatRowPlaces(int captionY) {
    OptionRowPlaces places = RowPlaces(captionY);
    places.previous = places.next;
    places.next = QRect(kFormatNextX, captionY + kButtonDy, kButtonSize[0], kButtonSize[1]);
    return places;
}

constexpr int kFirstRowY = 15;
constexpr int kSecondRowY = 85;
constexpr int kThirdRowY = 155;
constexpr int kFourthRowY = 225;

// The output format caption once a format has been read or sent.
const QString kFormatCaptionWithSpace = QStringLiteral("Output Format ");

// Properties of the page: id, and the lengths read and written.
constexpr std::uint8_t kInputSourceId = 3;
constexpr std::uint8_t kOutputFormatId = 4;
constexpr std::uint8_t kOutputColorId = 13;
constexpr std::uint8_t kAspectId = 15;
constexpr std::uint8_t kReferenceId = 25;
constexpr std::uint8_t kGenlockId = 26;
constexpr std::uint8_t kLevelBId = 29;
constexpr std::uint8_t kControlModeId = 38;
constexpr std::uint8_t kSuperResId = 53;
// Super resolution is read at index 0 and written at index 1.
constexpr std::uint8_t kSuperResWriteIndex = 1;

constexpr std::size_t kSettingLength = 2;
constexpr std::size_t kReferenceLength = 30;
constexpr std::size_t kGenlockLength = 3;
constexpr std::size_t kReferenceHundredths = 5;

constexpr std::uint8_t kControlByDipSwitch = 1;
constexpr std::uint8_t kControlByUsb = 0;

// Last options of the rows that step through a fixed range.
constexpr std::uint8_t kLastInputIndex = 2;
constexpr std::uint8_t kLastColorIndex = 2;
constexpr std::uint8_t kLastColorIndexUhd = 3; // "YUV420", with output format class 1
constexpr std::uint8_t kYuv420Index = 3;
constexpr std::uint8_t kYuv422Index = 2;
constexpr std::uint8_t kUhdFormatClass = 1;
constexpr std::uint8_t kLastSuperRes = 3;
constexpr std::uint8_t kLastAspect = 6;
constexpr std::uint8_t kLastLevelB = 1;

using SettingBytes = std::array<std::uint8_t, kSettingLength>;

} // namespace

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

OptionRow& CVideoSettingDlg::Get(Row row) {
    return m_rows[static_cast<std::size_t>(row)];
}

bool CVideoSettingDlg::IsTolvik() const {
    return m_nModel == box::kModelTolvik;
}

void CVideoSettingDlg::LayoutForModel() {
    m_hBox = m_host.BoxHandle();
    m_nModel = m_host.Model();
    m_nFirmware = m_host.Firmware();
    m_bAspectKnown = false;

    m_captionFont = ui::PointFont(120);
    m_valueFont = ui::PointFont(182);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i].SetUp(QString::fromLatin1(kRows[i].caption),
                        QString::fromLatin1(kRows[i].startValue), m_captionFont, m_valueFont);
        m_rows[i].Show(false);
    }

    ShowSubPage(m_host.SubPage());
}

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

void CVideoSettingDlg::LoadSettingsPage() {
    std::array<std::uint8_t, kReferenceLength> reference{};
    if (ReadProperty(m_hBox, kReferenceId, 0, reference)) {
        m_bRefFractional = reference[kReferenceHundredths] != 0;
    }

    std::array<std::uint8_t, kGenlockLength> genlock{};
    if (ReadProperty(m_hBox, kGenlockId, 0, genlock)) {
        m_nGenlockMode = genlock[0];
        m_nRefFormat = genlock[1];
    }

    SettingBytes controlMode{};
    if (ReadProperty(m_hBox, kControlModeId, 0, controlMode)) {
        if (controlMode[0] == kControlByDipSwitch) {
            Get(Row::ControlMode).SetValueText(QStringLiteral("DipSwitch"));
        } else if (controlMode[0] == kControlByUsb) {
            Get(Row::ControlMode).SetValueText(QStringLiteral("USB"));
        }
    }

    SettingBytes input{};
    if (ReadProperty(m_hBox, kInputSourceId, 0, input)) {
        m_nInputCode = input[0];
    }
    if (const InputSourceRecord* record = FindInputSourceByCode(m_nModel, m_nInputCode)) {
        Get(Row::InputSource).SetValueText(record->text.Text());
        m_nInputIndex = record->index;
    }

    SettingBytes format{};
    if (ReadProperty(m_hBox, kOutputFormatId, 0, format)) {
        m_nFormatClass = format[1];
        m_nFormatIndex = FormatIndexFromCode(format[0], format[1], m_nFormatIndex);
    }
    if (const OutputFormatRecord* record = FindOutputFormat(m_nModel, m_nFormatIndex)) {
        Get(Row::OutputFormat).SetCaptionText(kFormatCaptionWithSpace);
        Get(Row::OutputFormat).SetValueText(record->text.Text());
        m_nFormatIndex = record->index;
    }

    // No colour record has code 0, so a failed read changes nothing.
    SettingBytes color{};
    ReadProperty(m_hBox, kOutputColorId, 0, color);
    if (const OutputColorRecord* record = FindOutputColorByCode(m_nModel, color[0])) {
        Get(Row::OutputColor).SetValueText(record->text.Text());
        m_nColorIndex = record->index;
    }
}

void CVideoSettingDlg::LoadPicturePage() {
    SettingBytes superRes{};
    if (ReadProperty(m_hBox, kSuperResId, 0, superRes)) {
        m_nSuperRes = superRes[0];
    }
    ShowSuperRes();

    SettingBytes levelB{};
    if (ReadProperty(m_hBox, kLevelBId, 0, levelB)) {
        m_n3GLevelB = levelB[0];
        if (const LevelBRecord* record = FindLevelB(m_n3GLevelB)) {
            Get(Row::LevelB).SetValueText(record->text.Text());
        }
    }

    SettingBytes aspect{};
    if (ReadProperty(m_hBox, kAspectId, 0, aspect)) {
        m_nAspect = aspect[0];
        m_bAspectKnown = true;
    }
    ShowAspect();
}

void CVideoSettingDlg::ApplyToBox() {
    if (!IsTolvik()) {
        return;
    }
    if (m_nSubPage == 0) {
        ApplySettingsPage();
    } else if (m_nSubPage == 1) {
        ApplyPicturePage();
    }
}

void CVideoSettingDlg::ApplySettingsPage() {
    if (!m_bAspectKnown) {
        // Write back the box's own aspect ratio, not a value the user never saw.
        SettingBytes aspect{};
        if (ReadProperty(m_hBox, kAspectId, 0, aspect)) {
            m_nAspect = aspect[0];
            m_bAspectKnown = true;
        }
    }
    if (m_bAspectKnown) {
        WriteAspect();
    }
    if (const OutputColorRecord* record = FindOutputColorByIndex(m_nModel, m_nColorIndex)) {
        WriteProperty(m_hBox, kOutputColorId, 0, std::array{record->code});
    }
    if (const InputSourceRecord* record = FindInputSourceByIndex(m_nModel, m_nInputIndex)) {
        WriteProperty(m_hBox, kInputSourceId, 0, std::array{record->code});
    }
    if (const OutputFormatRecord* record = FindOutputFormat(m_nModel, m_nFormatIndex)) {
        Get(Row::OutputFormat).SetCaptionText(kFormatCaptionWithSpace);
        WriteProperty(m_hBox, kOutputFormatId, 0, std::array{record->code, m_nFormatClass});
    }
}

void CVideoSettingDlg::ApplyPicturePage() {
    WriteProperty(m_hBox, kSuperResId, kSuperResWriteIndex, std::array{m_nSuperRes});
    WriteProperty(m_hBox, kLevelBId, 0, std::array{m_n3GLevelB});
    WriteAspect();
}

void CVideoSettingDlg::WriteAspect() {
    WriteProperty(m_hBox, kAspectId, 0, std::array{m_nAspect});
}

void CVideoSettingDlg::KillPageTimer() {
    if (m_nTimerId != 0) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
    }
}

void CVideoSettingDlg::StepInputSource() {
    m_nInputIndex = NextOption(m_nInputIndex, 0, kLastInputIndex);
    ShowInputSource();
}

void CVideoSettingDlg::StepOutputColor() {
    const std::uint8_t last =
        m_nFormatClass == kUhdFormatClass ? kLastColorIndexUhd : kLastColorIndex;
    m_nColorIndex = NextOption(m_nColorIndex, 0, last);
    ShowOutputColor();
}

void CVideoSettingDlg::StepSuperRes() {
    m_nSuperRes = NextOption(m_nSuperRes, 0, kLastSuperRes);
    ShowSuperRes();
}

void CVideoSettingDlg::StepAspect() {
    m_nAspect = NextOption(m_nAspect, 0, kLastAspect);
    m_bAspectKnown = true;
    ShowAspect();
}

void CVideoSettingDlg::StepLevelB() {
    m_n3GLevelB = NextOption(m_n3GLevelB, 0, kLastLevelB);
    if (const LevelBRecord* record = FindLevelB(m_n3GLevelB)) {
        Get(Row::LevelB).SetValueText(record->text.Text());
    }
}

void CVideoSettingDlg::StepOutputFormat(StepDirection direction) {
    const GenlockReference reference{m_nGenlockMode, m_nRefFormat, m_bRefFractional};
    const OutputFormatStep step =
        NextOutputFormat({m_nFormatIndex, m_nFormatClass}, direction, m_nFirmware, reference);
    m_nFormatIndex = step.choice.index;
    m_nFormatClass = step.choice.formatClass;
    // "YUV420" goes out only with the 3840x2160 class; leaving it falls back
    // to "YUV422".
    if (step.classCleared && m_nColorIndex == kYuv420Index) {
        m_nColorIndex = kYuv422Index;
        ShowOutputColor();
    }
    ShowOutputFormat();
}

void CVideoSettingDlg::ShowInputSource() {
    if (const InputSourceRecord* record = FindInputSourceByIndex(m_nModel, m_nInputIndex)) {
        Get(Row::InputSource).SetValueText(record->text.Text());
    }
}

void CVideoSettingDlg::ShowOutputColor() {
    if (const OutputColorRecord* record = FindOutputColorByIndex(m_nModel, m_nColorIndex)) {
        Get(Row::OutputColor).SetValueText(record->text.Text());
    }
}

void CVideoSettingDlg::ShowOutputFormat() {
    if (const OutputFormatRecord* record = FindOutputFormat(m_nModel, m_nFormatIndex)) {
        Get(Row::OutputFormat).SetValueText(record->text.Text());
    }
}

void CVideoSettingDlg::ShowSuperRes() {
    if (const SuperResRecord* record = FindSuperRes(m_nSuperRes)) {
        Get(Row::SuperRes).SetValueText(record->text.Text());
    }
}

void CVideoSettingDlg::ShowAspect() {
    if (const AspectRatioRecord* record = FindAspectRatio(m_nModel, m_nAspect)) {
        Get(Row::Aspect).SetValueText(record->text.Text());
    }
}

} // namespace centre
