#include "CInfoDlg.h"

#include "BoxProperty.h"
#include "InfoIds.h"
#include "InfoTexts.h"

#include "Fonts.h"
#include "centre/box/Identification.h"

#include <array>

namespace centre {

namespace {

using namespace info_ids;
using ui::ControlKind;

// Dialog 103 with the texts the layout gives every control.
constexpr ui::ControlTemplate kTemplate[] = {
    {kFrame, ControlKind::GroupBox, "Information"},
    {kFormatCaption, ControlKind::Static, "Input Format    :"},
    {kFormatValue, ControlKind::Static, "1920x1080 60.00p"},
    {kColorCaption, ControlKind::Static, "Input Color       :"},
    {kColorValue, ControlKind::Static, "RGB444"},
    {kFirmwareCaption, ControlKind::Static, "F/W Version     :"},
    {kFirmwareValue, ControlKind::Static, "0.1.0.1"},
    {kWebAddress, ControlKind::Static, ""},
    {kFormat2Caption, ControlKind::Static, "Input Format 2 :"},
    {kFormat3Caption, ControlKind::Static, "Input Format 3 :"},
    {kFormat4Caption, ControlKind::Static, "Input Format 4 :"},
    {kFormat2Value, ControlKind::Static, "1920x1080 60.00p"},
    {kFormat3Value, ControlKind::Static, "1920x1080 60.00p"},
    {kFormat4Value, ControlKind::Static, "1920x1080 60.00p"},
    {kOutputColorCaption, ControlKind::Static, "Output Color    :"},
    {kOutputColorValue, ControlKind::Static, "RGB444"},
    {kOutputFormatCaption, ControlKind::Static, "Output Format :"},
    {kOutputFormatValue, ControlKind::Static, "1920x1080 p60.00"},
    {kInputSourceCaption, ControlKind::Static, "Input Source    :"},
    {kInputSourceValue, ControlKind::Static, "DVI-D (HDMI)"},
    {kOutputModeCaption, ControlKind::Static, "Output Mode    :"},
    {kOutputModeValue, ControlKind::Static, "AV ( CEA-861)"},
    {kAspectCaption, ControlKind::Static, "Aspect Ratio   :"},
    {kAspectValue, ControlKind::Static, "Full Screen"},
    {kAudioSourceCaption, ControlKind::Static, "Audio Source  :"},
    {kAudioSourceValue, ControlKind::Static, "Audio Source  :"},
    {kAudioMuteCaption, ControlKind::Static, "Audio Mute      :"},
    {kAudioMuteValue, ControlKind::Static, "Mute"},
    {kControlModeCaption, ControlKind::Static, "Control mode  :"},
    {kControlModeValue, ControlKind::Static, "DipSwitch"},
    {kOutputSourceCaption, ControlKind::Static, "Output Source :"},
    {kOutputSourceValue, ControlKind::Static, "DVI-D (HDMI)"},
    {kAudioLevelCaption, ControlKind::Static, "Analog Audio Output Level :"},
    {kAudioLevelValue, ControlKind::Static, "24dBu"},
    {kGenlockFormatCaption, ControlKind::Static, "Genlock Format  :"},
    {kGenlockFormatValue, ControlKind::Static, "1920x1080 60.00p"},
    {kGenlockModeCaption, ControlKind::Static, "Genlock Mode  :"},
    {kGenlockModeValue, ControlKind::Static, "Free Run"},
    {kOutputStandardCaption, ControlKind::Static, "Output Standard :"},
    {kOutputStandardValue, ControlKind::Static, "SD"},
    {kHdmiSamplingCaption, ControlKind::Static, "HDMI Out Audio Sampling Rate :"},
    {kHdmiSamplingValue, ControlKind::Static, "Auto"},
};

struct Place {
    int id;
    int x, y, width, height;
};

// The controls model 66 shows, where it shows them.
constexpr std::array<Place, 8> kTolvikPlaces = {{
    {kFrame, 55, 20, 390, 260},
    {kFormatCaption, 80, 60, 110, 20},
    {kFormatValue, 200, 60, 150, 20},
    {kColorCaption, 80, 90, 110, 30},
    {kColorValue, 200, 90, 150, 30},
    {kFirmwareCaption, 80, 120, 110, 30},
    {kFirmwareValue, 200, 120, 300, 30},
    {kWebAddress, 180, 250, 200, 30},
}};

// The box vendor's web address, the same for every edition of model 66.
constexpr const char* kVendorWebAddress = "www.orvane-video.com";

// Property ids and record lengths read by the page.
constexpr std::uint8_t kFirmwareId = 0;
constexpr std::uint8_t kSignalId = 2;
constexpr std::uint8_t kSourceId = 3;
constexpr std::uint8_t kHdmiColorId = 12;
constexpr std::size_t kRecordLength = 30;
constexpr std::size_t kSourceLength = 2;

constexpr std::uint8_t kSourceHdmi = 1;
constexpr std::uint8_t kSourceSdi = 4;

std::uint16_t Word(const std::array<std::uint8_t, kRecordLength>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

} // namespace

CInfoDlg::CInfoDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {
    CreateControls(kTemplate);
}

void CInfoDlg::LayoutForModel() {
    m_hBox = m_host.BoxHandle();
    m_nModel = m_host.Model();
    m_nEdition = m_host.Edition();
    m_nVariant = m_host.Variant();
    m_nDipFlag1 = m_host.DipFlag1();

    const QFont font = ui::PointFont(120);
    for (const ui::ControlTemplate& control : kTemplate) {
        SetItemFont(control.id, font);
        SetItemText(control.id, QString::fromLatin1(control.text));
        ShowItem(control.id, false);
    }
    if (m_nModel == box::kModelTolvik) {
        for (const Place& place : kTolvikPlaces) {
            MoveItem(place.id, place.x, place.y, place.width, place.height);
            ShowItem(place.id, true);
        }
    }
    SetItemText(kWebAddress, QString::fromLatin1(kVendorWebAddress));
}

void CInfoDlg::LoadFromBox(std::uint32_t port) {
    m_hPort = port;
    m_nCpldVersion = 0;

    InputSignal signal;
    std::array<std::uint8_t, kRecordLength> record{};
    if (ReadProperty(m_hBox, kSignalId, 0, record)) {
        signal.width = Word(record, 0);
        signal.height = Word(record, 2);
        signal.rate = record[4];
        signal.hundredths = record[5];
        signal.scan = record[6];
        signal.sdiType = record[7];
        signal.sdiStructure = record[8];
    }
    SetItemText(kFormatValue, FormatSignalText(signal));

    std::array<std::uint8_t, kRecordLength> versions{};
    if (ReadProperty(m_hBox, kFirmwareId, 0, versions)) {
        m_nFirmware = Word(versions, 0);
        m_nCpldVersion = Word(versions, 4);
    }

    // Without an answer about the source, the SDI type byte stands in for it.
    std::array<std::uint8_t, kSourceLength> source{signal.sdiType};
    ReadProperty(m_hBox, kSourceId, 0, source);
    ShowInputColor(source[0], signal.sdiType, signal.sdiStructure);

    m_host.SetFirmware(m_nFirmware);
    SetItemText(kFirmwareValue, FirmwareText(m_nFirmware, m_nCpldVersion));
}

void CInfoDlg::ShowInputColor(std::uint8_t source, std::uint8_t sdiType,
                              std::uint8_t sdiStructure) {
    std::optional<QString> text;
    if (source == kSourceHdmi) {
        std::array<std::uint8_t, kRecordLength> color{};
        if (ReadProperty(m_hBox, kHdmiColorId, 0, color)) {
            text = HdmiColorText(color[0]);
        }
    } else if (source == kSourceSdi) {
        text = SdiColorText(sdiType, sdiStructure);
    } else {
        text = RgbColorText();
    }
    if (text) {
        SetItemText(kColorValue, *text);
    }
}

} // namespace centre
