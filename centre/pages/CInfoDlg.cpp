/*
 * Shows the input format, input colour and firmware version as static texts. The constructor
 * creates every control, LayoutForModel shows those the model uses, and LoadFromBox replaces the
 * sample texts with values read through m_readout. LayoutForModel has to run first, because it
 * stores the box handle that LoadFromBox opens. It also writes the sample texts again, so each
 * layout needs a load after it.
 */
#include "CInfoDlg.h"

#include "InfoIds.h"
#include "InfoTexts.h"

#include "Fonts.h"
#include "Identification.h"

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

} // namespace

// Creates the controls of the whole dialog, including those LayoutForModel leaves hidden, so that
// each id in the template can be looked up later.
CInfoDlg::CInfoDlg(CentreHost& host, QWidget* parent) : ui::Dialog(parent), m_host(host) {
    CreateControls(kTemplate);
}

// Works by hiding everything and then showing what the place table lists, so a control shown by an
// earlier layout cannot linger.
void CInfoDlg::LayoutForModel() {
    m_hBox = m_host.BoxHandle();

    const QFont font = ui::PointFont(120);
    for (const ui::ControlTemplate& control : kTemplate) {
        SetItemFont(control.id, font);
        SetItemText(control.id, QString::fromLatin1(control.text));
        // Hidden here whatever the model; a control becomes visible only through an entry in the
        // place table below.
        ShowItem(control.id, false);
    }
    // For any other model no control is shown and the page stays empty, though the texts are still
    // set.
    if (m_host.Identity().model == box::kModelTolvik) {
        for (const Place& place : kTolvikPlaces) {
            MoveItem(place.id, place.x, place.y, place.width, place.height);
            ShowItem(place.id, true);
        }
    }
    // Has to follow the loop, which gives this control the empty text of its template entry.
    SetItemText(kWebAddress, QString::fromLatin1(kVendorWebAddress));
}

// Reads through the handle kept by the last LayoutForModel, not a fresh one from the host, so a
// change of box takes effect here only after a new layout. The values are a reference to the
// result of m_readout.Load and are used at once.
void CInfoDlg::LoadFromBox(std::uint32_t port) {
    m_hPort = port;
    BoxAccess box(m_hBox);
    const InfoValues& values = m_readout.Load(box);
    SetItemText(kFormatValue, values.FormatText());
    // When the readout gives no colour, the text on the page stays: the one from the previous
    // load, or the template's sample "RGB444" after a fresh layout.
    if (values.inputColor) {
        SetItemText(kColorValue, *values.inputColor);
    }
    // Passed on with every load, before the page shows its own text, so the main window's copy is
    // as recent as the version seen here.
    m_host.SetFirmware(values.firmware);
    SetItemText(kFirmwareValue, values.FirmwareVersionText());
}

} // namespace centre
