#include "CAudioDlg.h"

#include "AudioIds.h"
#include "AudioTables.h"

#include "Fonts.h"

#include <optional>

namespace centre {

namespace {

using namespace audio_ids;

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
    BoxAccess box(m_hBox);
    m_settings.Load(box);
    ShowMute();
    ShowSource();
    ShowLevelStandard();
}

void CAudioDlg::ApplyToBox() {
    BoxAccess box(m_hBox);
    m_settings.Apply(box);
}

void CAudioDlg::RestoreDefaults() {
    LoadFromBox(m_hPort);
}

void CAudioDlg::RevertOnReturn() {}

void CAudioDlg::ShowMute() {
    ShowIfFound(m_muteRow, MuteText(m_settings.Values().mute));
}

void CAudioDlg::ShowSource() {
    ShowIfFound(m_sourceRow, AudioSourceText(m_host.Identity().model, m_settings.Values().source));
}

void CAudioDlg::ShowLevelStandard() {
    ShowIfFound(m_levelRow,
                LevelStandardText(m_host.Identity().model, m_settings.Values().levelStandard));
}

void CAudioDlg::StepMute() {
    m_settings.StepMute();
    ShowMute();
}

void CAudioDlg::StepSource() {
    m_settings.StepSource();
    ShowSource();
}

void CAudioDlg::StepLevelStandard() {
    m_settings.StepLevelStandard();
    ShowLevelStandard();
}

} // namespace centre
