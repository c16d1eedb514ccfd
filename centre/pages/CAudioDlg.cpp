#include "CAudioDlg.h"

#include "AudioTables.h"
#include "BoxProperty.h"

#include "Fonts.h"

#include <optional>

namespace centre {

namespace {

constexpr int kMuteFrame = 1023;
constexpr int kMuteNext = 1024;
constexpr int kMuteValue = 1025;
constexpr int kMuteCaption = 1026;
constexpr int kSourceFrame = 1027;
constexpr int kSourceValue = 1028;
constexpr int kSourceNext = 1029;
constexpr int kSourceCaption = 1030;
constexpr int kLevelCaption = 1035;
constexpr int kLevelFrame = 1036;
constexpr int kLevelValue = 1037;
constexpr int kLevelNext = 1038;

constexpr std::uint8_t kInputKindId = 3;
constexpr std::uint8_t kLevelStandardId = 32;
constexpr std::uint8_t kSourceId = 9;
constexpr std::uint8_t kMuteId = 10;

constexpr std::uint8_t kMuteLast = 1;
constexpr std::uint8_t kLevelStandardLast = 1;
constexpr std::uint8_t kSourceLast = 3; // "Mix Audio" (4) only when the box reports it
constexpr std::uint8_t kSourceHdmi = 2;
constexpr std::uint8_t kInputKindWithoutHdmi = 2;

constexpr int kValueFontTenths = 195;

constexpr ui::ControlTemplate kTemplate[] = {
    {kMuteCaption, ui::ControlKind::Static, "Audio Mute"},
    {kMuteFrame, ui::ControlKind::GroupBox, ""},
    {kMuteValue, ui::ControlKind::Static, "ON"},
    {kMuteNext, ui::ControlKind::PushButton, ">>"},
    {kSourceCaption, ui::ControlKind::Static, "Audio Source"},
    {kSourceFrame, ui::ControlKind::GroupBox, ""},
    {kSourceValue, ui::ControlKind::Static, "Internal"},
    {kSourceNext, ui::ControlKind::PushButton, ">>"},
    {kLevelCaption, ui::ControlKind::Static, "Audio Level"},
    {kLevelFrame, ui::ControlKind::GroupBox, ""},
    {kLevelValue, ui::ControlKind::Static, "Internal"},
    {kLevelNext, ui::ControlKind::PushButton, ">>"},
};

// A value text follows its byte only when the table has a text for it.
void ShowIfFound(OptionRow& row, const std::optional<QString>& text) {
    if (text) {
        row.SetValueText(*text);
    }
}

} // namespace

CAudioDlg::CAudioDlg(CentreHost& host, QWidget* parent)
    : ui::Dialog(parent), m_host(host),
      m_muteRow(*this, {kMuteCaption, kMuteFrame, kMuteValue, kMuteNext}),
      m_sourceRow(*this, {kSourceCaption, kSourceFrame, kSourceValue, kSourceNext}),
      m_levelRow(*this, {kLevelCaption, kLevelFrame, kLevelValue, kLevelNext}) {
    CreateControls(kTemplate);
    OnClicked(kMuteNext, [this] { StepMute(); });
    OnClicked(kSourceNext, [this] { StepSource(); });
    OnClicked(kLevelNext, [this] { StepLevelStandard(); });
}

void CAudioDlg::LayoutForModel() {
    m_hBox = m_host.BoxHandle();
    m_nModel = m_host.Model();

    const QFont captionFont = ui::PointFont(120);
    const QFont valueFont = ui::PointFont(kValueFontTenths);
    m_muteRow.SetUp("Audio Mute", "ON", captionFont, valueFont);
    m_sourceRow.SetUp("Audio Source", "Internal", captionFont, valueFont);
    m_levelRow.SetUp("Audio Level", "Internal", captionFont, valueFont);

    m_muteRow.Place(OptionRow::GridPlaces(50, 35, 370, 23));
    m_sourceRow.Place(OptionRow::GridPlaces(50, 115, 370, 23));
    m_levelRow.Place(OptionRow::GridPlaces(50, 195, 370, 23));
    for (OptionRow* row : {&m_muteRow, &m_sourceRow, &m_levelRow}) {
        row->Show(true);
    }
}

void CAudioDlg::LoadFromBox(std::uint32_t port) {
    m_hPort = port;
    m_hBox = m_host.BoxHandle();

    // Two-byte answers; only byte 0 is used, and only from a read that
    // succeeded.
    const auto read = [this](std::uint8_t id, ValueByte into) {
        std::array<std::uint8_t, 2> answer{};
        if (ReadProperty(m_hBox, id, 0, answer)) {
            m_values[into] = answer[0];
        }
    };
    read(kInputKindId, kInputKind);
    read(kMuteId, kMute);
    ShowMute();
    read(kSourceId, kSource);
    ShowSource();
    read(kLevelStandardId, kLevelStandard);
    ShowLevelStandard();
}

void CAudioDlg::ApplyToBox() {
    WriteProperty(m_hBox, kMuteId, 0, std::array{m_values[kMute]});
    WriteProperty(m_hBox, kSourceId, 0, std::array{m_values[kSource]});
    WriteProperty(m_hBox, kLevelStandardId, 0, std::array{m_values[kLevelStandard]});
}

void CAudioDlg::RestoreDefaults() {
    LoadFromBox(m_hPort);
}

void CAudioDlg::RevertOnReturn() {}

void CAudioDlg::ShowMute() {
    ShowIfFound(m_muteRow, MuteText(m_values[kMute]));
}

void CAudioDlg::ShowSource() {
    ShowIfFound(m_sourceRow, AudioSourceText(m_nModel, m_values[kSource]));
}

void CAudioDlg::ShowLevelStandard() {
    ShowIfFound(m_levelRow, LevelStandardText(m_nModel, m_values[kLevelStandard]));
}

void CAudioDlg::StepMute() {
    m_values[kMute] = NextOption(m_values[kMute], 0, kMuteLast);
    ShowMute();
}

void CAudioDlg::StepSource() {
    std::uint8_t source = NextOption(m_values[kSource], 0, kSourceLast);
    // Input kind 2 leaves "HDMI" out of the steps.
    if (m_values[kInputKind] == kInputKindWithoutHdmi && source == kSourceHdmi) {
        source = NextOption(source, 0, kSourceLast);
    }
    m_values[kSource] = source;
    ShowSource();
}

void CAudioDlg::StepLevelStandard() {
    m_values[kLevelStandard] = NextOption(m_values[kLevelStandard], 0, kLevelStandardLast);
    ShowLevelStandard();
}

} // namespace centre
