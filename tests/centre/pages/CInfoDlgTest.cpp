// The information page against the simulated box: what it shows of the input
// signal, its colour and the firmware, and what it hands the main window.
#include "CInfoDlg.h"
#include "CaseNames.h"
#include "FakeHost.h"
#include "InfoIds.h"
#include "SdkCalls.h"

#include "TreldaSim.h"

#include <QFont>
#include <QRect>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace centre {
namespace {

using test::PropertyReads;
using test::Read;
using Bytes = std::vector<std::uint8_t>;

using test_support::PrintTo; // rows print as their names

using namespace info_ids;

// Property 2: width and height low byte first, rate, hundredths, scan code,
// SDI type, SDI structure.
Bytes Signal(int width, int height, int rate, int hundredths, int scan, int sdiType = 0,
             int sdiStructure = 0) {
    return {static_cast<std::uint8_t>(width & 0xFF),  static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8),
            static_cast<std::uint8_t>(rate),          static_cast<std::uint8_t>(hundredths),
            static_cast<std::uint8_t>(scan),          static_cast<std::uint8_t>(sdiType),
            static_cast<std::uint8_t>(sdiStructure)};
}

// Property 0: firmware and logic version, each low byte first.
Bytes Versions(int firmware, int cpld) {
    return {
        static_cast<std::uint8_t>(firmware & 0xFF), static_cast<std::uint8_t>(firmware >> 8), 0, 0,
        static_cast<std::uint8_t>(cpld & 0xFF),     static_cast<std::uint8_t>(cpld >> 8)};
}

void SetSource(int source) {
    trelda_sim::SetProperty(3, 0, {static_cast<std::uint8_t>(source), 0});
}

class InfoPage : public ::testing::Test {
protected:
    void SetUp() override {
        trelda_sim::Reset();
        host.box = trelda_sim::kHandle;
        page.LayoutForModel();
    }

    void Load() {
        trelda_sim::ClearCallLog();
        page.LoadFromBox(0xFFFFFFFFu);
    }

    QString Shown(int id) const { return page.ItemText(id); }

    test::FakeHost host;
    CInfoDlg page{host, &host};
};

// --- Layout -----------------------------------------------------------------

struct PlacedControl {
    const char* name;
    int id;
    const char* text;
    QRect place;
};

class InfoLayoutShown : public InfoPage, public ::testing::WithParamInterface<PlacedControl> {};

TEST_P(InfoLayoutShown, ModelTolvikShowsTheControlWithItsTextPlaceAndFont) {
    const PlacedControl& c = GetParam();
    EXPECT_TRUE(page.IsItemShown(c.id));
    EXPECT_EQ(page.item(c.id)->geometry(), c.place);
    EXPECT_EQ(Shown(c.id), QString::fromLatin1(c.text));
    EXPECT_EQ(page.item(c.id)->font().family(), "Arial");
    EXPECT_DOUBLE_EQ(page.item(c.id)->font().pointSizeF(), 12.0);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog103, InfoLayoutShown,
    ::testing::Values(
        PlacedControl{"Frame", kFrame, "Information", QRect(55, 20, 390, 260)},
        PlacedControl{"FormatCaption", kFormatCaption, "Input Format    :", QRect(80, 60, 110, 20)},
        PlacedControl{"FormatValue", kFormatValue, "1920x1080 60.00p", QRect(200, 60, 150, 20)},
        PlacedControl{"ColorCaption", kColorCaption, "Input Color       :", QRect(80, 90, 110, 30)},
        PlacedControl{"ColorValue", kColorValue, "RGB444", QRect(200, 90, 150, 30)},
        PlacedControl{"FirmwareCaption", kFirmwareCaption,
                      "F/W Version     :", QRect(80, 120, 110, 30)},
        PlacedControl{"FirmwareValue", kFirmwareValue, "0.1.0.1", QRect(200, 120, 300, 30)},
        PlacedControl{"WebAddress", kWebAddress, "www.orvane-video.com", QRect(180, 250, 200, 30)}),
    test_support::RowName);

struct HiddenControl {
    int id;
    const char* text;
};

void PrintTo(const HiddenControl& c, std::ostream* os) {
    *os << c.id;
}

class InfoLayoutHidden : public InfoPage, public ::testing::WithParamInterface<HiddenControl> {};

TEST_P(InfoLayoutHidden, ModelTolvikHidesTheControlButGivesItTextAndFont) {
    const HiddenControl& c = GetParam();
    ASSERT_NE(page.item(c.id), nullptr);
    EXPECT_FALSE(page.IsItemShown(c.id));
    EXPECT_EQ(Shown(c.id), QString::fromLatin1(c.text));
    EXPECT_DOUBLE_EQ(page.item(c.id)->font().pointSizeF(), 12.0);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog103, InfoLayoutHidden,
    ::testing::Values(HiddenControl{kFormat2Caption, "Input Format 2 :"},
                      HiddenControl{kFormat3Caption, "Input Format 3 :"},
                      HiddenControl{kFormat4Caption, "Input Format 4 :"},
                      HiddenControl{kFormat2Value, "1920x1080 60.00p"},
                      HiddenControl{kFormat3Value, "1920x1080 60.00p"},
                      HiddenControl{kFormat4Value, "1920x1080 60.00p"},
                      HiddenControl{kOutputColorCaption, "Output Color    :"},
                      HiddenControl{kOutputColorValue, "RGB444"},
                      HiddenControl{kOutputFormatCaption, "Output Format :"},
                      HiddenControl{kOutputFormatValue, "1920x1080 p60.00"},
                      HiddenControl{kInputSourceCaption, "Input Source    :"},
                      HiddenControl{kInputSourceValue, "DVI-D (HDMI)"},
                      HiddenControl{kOutputModeCaption, "Output Mode    :"},
                      HiddenControl{kOutputModeValue, "AV ( CEA-861)"},
                      HiddenControl{kAspectCaption, "Aspect Ratio   :"},
                      HiddenControl{kAspectValue, "Full Screen"},
                      HiddenControl{kAudioSourceCaption, "Audio Source  :"},
                      HiddenControl{kAudioSourceValue, "Audio Source  :"},
                      HiddenControl{kAudioMuteCaption, "Audio Mute      :"},
                      HiddenControl{kAudioMuteValue, "Mute"},
                      HiddenControl{kControlModeCaption, "Control mode  :"},
                      HiddenControl{kControlModeValue, "DipSwitch"},
                      HiddenControl{kOutputSourceCaption, "Output Source :"},
                      HiddenControl{kOutputSourceValue, "DVI-D (HDMI)"},
                      HiddenControl{kAudioLevelCaption, "Analog Audio Output Level :"},
                      HiddenControl{kAudioLevelValue, "24dBu"},
                      HiddenControl{kGenlockFormatCaption, "Genlock Format  :"},
                      HiddenControl{kGenlockFormatValue, "1920x1080 60.00p"},
                      HiddenControl{kGenlockModeCaption, "Genlock Mode  :"},
                      HiddenControl{kGenlockModeValue, "Free Run"},
                      HiddenControl{kOutputStandardCaption, "Output Standard :"},
                      HiddenControl{kOutputStandardValue, "SD"},
                      HiddenControl{kHdmiSamplingCaption, "HDMI Out Audio Sampling Rate :"},
                      HiddenControl{kHdmiSamplingValue, "Auto"}),
    [](const auto& info) { return std::to_string(info.param.id); });

TEST_F(InfoPage, LayoutAgainPutsBackTheStartTextsAfterALoad) {
    Load();
    ASSERT_NE(Shown(kFirmwareValue), "0.1.0.1");
    page.LayoutForModel();
    EXPECT_EQ(Shown(kFormatValue), "1920x1080 60.00p");
    EXPECT_EQ(Shown(kFirmwareValue), "0.1.0.1");
}

TEST_F(InfoPage, WithoutABoxNoControlIsShown) {
    host.model = 255;
    page.LayoutForModel();
    for (int id : {kFrame, kFormatCaption, kFormatValue, kColorCaption, kColorValue,
                   kFirmwareCaption, kFirmwareValue, kWebAddress}) {
        EXPECT_FALSE(page.IsItemShown(id)) << id;
    }
}

// --- Load: reads in order ---------------------------------------------------

TEST_F(InfoPage, LoadReadsSignalFirmwareSourceThenHdmiColourAndWritesNothing) {
    Load();
    EXPECT_EQ(PropertyReads(),
              (std::vector<std::string>{Read(2, 30), Read(0, 30), Read(3, 2), Read(12, 30)}));
    EXPECT_TRUE(test::Writes().empty());
}

TEST_F(InfoPage, AnSdiSourceTakesItsColourFromTheSignalRecordWithoutAColourRead) {
    SetSource(4);
    Load();
    EXPECT_EQ(PropertyReads(), (std::vector<std::string>{Read(2, 30), Read(0, 30), Read(3, 2)}));
}

// --- Load: the format text --------------------------------------------------

struct FormatCase {
    const char* name;
    Bytes signal;
    const char* text;
};

class InfoFormatText : public InfoPage, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(InfoFormatText, ShowsTheSignalWithItsRightAlignedRate) {
    trelda_sim::SetProperty(2, 0, GetParam().signal);
    Load();
    EXPECT_EQ(Shown(kFormatValue), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    SignalRecords, InfoFormatText,
    ::testing::Values(
        FormatCase{"SegmentedFrame5994", Signal(1920, 1080, 59, 94, 2), "1920x1080  59.94s"},
        FormatCase{"Progressive120", Signal(1920, 1080, 120, 0, 1), "1920x1080  120.0p"},
        FormatCase{"Progressive2398", Signal(1920, 1080, 23, 98, 1), "1920x1080  23.98p"},
        FormatCase{"InterlacedScanCode0", Signal(1920, 1080, 50, 0, 0), "1920x1080  50.00i"},
        FormatCase{"InterlacedScanCode3", Signal(720, 576, 25, 0, 3), "720x576  25.00i"},
        FormatCase{"SmallRate", Signal(1280, 720, 5, 7, 1), "1280x720   5.07p"},
        FormatCase{"Rate100", Signal(3840, 2160, 100, 50, 1), "3840x2160  100.0p"},
        FormatCase{"NoWidth", Signal(0, 1080, 60, 0, 1), "-  NO SIGNAL  -"},
        FormatCase{"NoHeight", Signal(1920, 0, 60, 0, 1), "-  NO SIGNAL  -"},
        FormatCase{"NoSignal", Signal(0, 0, 0, 0, 0), "-  NO SIGNAL  -"}),
    test_support::RowName);

TEST_F(InfoPage, AFailedSignalReadShowsNoSignalAndStillTheFirmware) {
    trelda_sim::FailPropertyReads(2, 0);
    Load();
    EXPECT_EQ(Shown(kFormatValue), "-  NO SIGNAL  -");
    EXPECT_EQ(Shown(kFirmwareValue), "0.1.2.6 (CPLD:0.1.0.1)");
}

// --- Load: firmware and logic versions ---------------------------------------

struct VersionCase {
    const char* name;
    int firmware;
    int cpld;
    const char* text;
};

class InfoVersionText : public InfoPage, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(InfoVersionText, ShowsTheHexDigitsAndHandsTheFirmwareToTheMainWindow) {
    trelda_sim::SetProperty(0, 0, Versions(GetParam().firmware, GetParam().cpld));
    Load();
    EXPECT_EQ(Shown(kFirmwareValue), QString::fromLatin1(GetParam().text));
    EXPECT_EQ(host.firmware, static_cast<std::uint32_t>(GetParam().firmware));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, InfoVersionText,
    ::testing::Values(VersionCase{"LogicAt0x100IsNotShown", 0x0126, 0x0100, "0.1.2.6"},
                      VersionCase{"LogicAbove0x100IsShown", 0x0126, 0x0101,
                                  "0.1.2.6 (CPLD:0.1.0.1)"},
                      VersionCase{"NoLogicVersion", 0x0107, 0x0000, "0.1.0.7"},
                      VersionCase{"HexDigitsInCapitals", 0xABCD, 0xF00E, "A.B.C.D (CPLD:F.0.0.E)"},
                      VersionCase{"Firmware0x0108", 0x0108, 0x0001, "0.1.0.8"}),
    test_support::RowName);

TEST_F(InfoPage, AFailedVersionReadKeepsTheLastGoodFirmwareAndHandsItOnAgain) {
    Load();
    trelda_sim::SetProperty(0, 0, Versions(0x0200, 0x0101));
    trelda_sim::FailPropertyReads(0, 0);
    host.firmware = 0x9999;
    Load();
    EXPECT_EQ(Shown(kFirmwareValue), "0.1.2.6");
    EXPECT_EQ(host.firmware, 0x0126u);
}

TEST_F(InfoPage, AFirstLoadWithoutAVersionHandsOnFirmwareZero) {
    trelda_sim::FailPropertyReads(0, 0);
    host.firmware = 0x9999;
    Load();
    EXPECT_EQ(Shown(kFirmwareValue), "0.0.0.0");
    EXPECT_EQ(host.firmware, 0u);
}

// --- Load: input colour -----------------------------------------------------

constexpr const char* kUnchanged = nullptr;
const QString kEarlierColour = QStringLiteral("YUV444      ");

struct HdmiColourCase {
    int code;
    const char* text; // kUnchanged: the earlier text stays
};

void PrintTo(const HdmiColourCase& c, std::ostream* os) {
    *os << "code " << c.code;
}

class InfoHdmiColour : public InfoPage, public ::testing::WithParamInterface<HdmiColourCase> {
protected:
    void SetUp() override {
        InfoPage::SetUp();
        trelda_sim::SetProperty(12, 0, {6});
        Load();
        ASSERT_EQ(Shown(kColorValue), kEarlierColour);
    }
};

TEST_P(InfoHdmiColour, ShowsTheColourOfTheCodeOrKeepsTheText) {
    trelda_sim::SetProperty(12, 0, {static_cast<std::uint8_t>(GetParam().code)});
    Load();
    EXPECT_EQ(Shown(kColorValue),
              GetParam().text ? QString::fromLatin1(GetParam().text) : kEarlierColour);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, InfoHdmiColour,
    ::testing::Values(HdmiColourCase{0, "YUV422      "}, HdmiColourCase{1, "XVYCC422    "},
                      HdmiColourCase{2, "YUV444      "}, HdmiColourCase{3, "XVYCC444    "},
                      HdmiColourCase{4, "YUV422      "}, HdmiColourCase{5, "XVYCC422    "},
                      HdmiColourCase{6, "YUV444      "}, HdmiColourCase{7, "XVYCC444    "},
                      HdmiColourCase{8, "RGB444      "}, HdmiColourCase{9, kUnchanged},
                      HdmiColourCase{10, "RGB444      "}, HdmiColourCase{11, kUnchanged},
                      HdmiColourCase{12, kUnchanged}, HdmiColourCase{13, "YUV420      "},
                      HdmiColourCase{14, kUnchanged}, HdmiColourCase{15, "YUV420      "},
                      HdmiColourCase{16, kUnchanged}, HdmiColourCase{255, kUnchanged}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(InfoPage, AFailedHdmiColourReadKeepsTheText) {
    trelda_sim::SetProperty(12, 0, {6});
    Load();
    trelda_sim::SetProperty(12, 0, {0});
    trelda_sim::FailPropertyReads(12, 0);
    Load();
    EXPECT_EQ(Shown(kColorValue), kEarlierColour);
}

struct SdiColourCase {
    const char* name;
    int type;
    int structure;
    const char* text; // kUnchanged: the earlier text stays
};

class InfoSdiColour : public InfoPage, public ::testing::WithParamInterface<SdiColourCase> {
protected:
    void SetUp() override {
        InfoPage::SetUp();
        trelda_sim::SetProperty(12, 0, {6});
        Load();
        ASSERT_EQ(Shown(kColorValue), kEarlierColour);
    }
};

TEST_P(InfoSdiColour, ShowsTheColourOfTypeAndStructureOrKeepsTheText) {
    SetSource(4);
    trelda_sim::SetProperty(2, 0,
                            Signal(1920, 1080, 59, 94, 1, GetParam().type, GetParam().structure));
    Load();
    EXPECT_EQ(Shown(kColorValue),
              GetParam().text ? QString::fromLatin1(GetParam().text) : kEarlierColour);
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndStructures, InfoSdiColour,
    ::testing::Values(
        SdiColourCase{"SdWhateverStructure", 1, 7, "YUV422 (SD)"},
        SdiColourCase{"Sd", 1, 0, "YUV422 (SD)"},
        SdiColourCase{"DualHd11", 11, 9, "YCbCr422 (Dual HD)"},
        SdiColourCase{"DualHd12", 12, 7, "YCbCr422 (Dual HD)"},
        SdiColourCase{"Hd0", 0, 0, "YCbCr422 (HD)"}, SdiColourCase{"Hd1", 2, 1, "YCbCr444 (HD)"},
        SdiColourCase{"Hd2", 3, 2, "RGB444 (HD)"}, SdiColourCase{"Hd3", 4, 3, "420 (HD)"},
        SdiColourCase{"Hd4", 5, 4, "YCbCRA4224 (HD)"},
        SdiColourCase{"Hd5", 6, 5, "YCbCRA4444 (HD)"}, SdiColourCase{"Hd6", 13, 6, "RGBA4444 (HD)"},
        SdiColourCase{"Hd8", 0, 8, "YCbCrD4224 (HD)"},
        SdiColourCase{"Hd9", 0, 9, "YCbCrD4444 (HD)"},
        SdiColourCase{"Hd10", 0, 10, "RGBD4444 (HD)"},
        SdiColourCase{"ThreeGA8", 8, 0, "YCbCr422 (3GA)"},
        SdiColourCase{"ThreeGA9", 9, 4, "YCbCRA4224 (3GA)"},
        SdiColourCase{"ThreeGA10", 8, 10, "RGBD4444 (3GA)"},
        SdiColourCase{"ThreeGB7", 7, 1, "YCbCr444 (3GB)"},
        SdiColourCase{"ThreeGB10Rgb", 10, 2, "RGB444 (3GB)"},
        SdiColourCase{"ThreeGB6", 10, 6, "RGBA4444 (3GB)"},
        SdiColourCase{"Structure7KeepsTheText", 10, 7, kUnchanged},
        SdiColourCase{"Structure7HdKeepsTheText", 0, 7, kUnchanged},
        SdiColourCase{"Structure11KeepsTheText", 8, 11, kUnchanged},
        SdiColourCase{"Structure255KeepsTheText", 0, 255, kUnchanged}),
    test_support::RowName);

struct SourceCase {
    const char* name;
    int source;
};

class InfoComputerSource : public InfoPage, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(InfoComputerSource, ShowsRgbWithItsPaddingWhateverTheHdmiColour) {
    trelda_sim::SetProperty(12, 0, {6});
    SetSource(GetParam().source);
    Load();
    EXPECT_EQ(Shown(kColorValue), "RGB444      ");
}

INSTANTIATE_TEST_SUITE_P(Sources, InfoComputerSource,
                         ::testing::Values(SourceCase{"Vga", 2}, SourceCase{"Zero", 0},
                                           SourceCase{"Three", 3}, SourceCase{"Other", 200}),
                         test_support::RowName);

TEST_F(InfoPage, WithoutASourceTheSdiTypeStandsInForIt) {
    trelda_sim::FailPropertyReads(3, 0);

    // SDI type 4 reads as the SDI source: the HD family by structure.
    trelda_sim::SetProperty(2, 0, Signal(1920, 1080, 59, 94, 1, 4, 2));
    Load();
    EXPECT_EQ(Shown(kColorValue), "RGB444 (HD)");

    // SDI type 1 reads as the HDMI source: the colour comes from property 12.
    trelda_sim::SetProperty(2, 0, Signal(1920, 1080, 59, 94, 1, 1, 0));
    trelda_sim::SetProperty(12, 0, {13});
    Load();
    EXPECT_EQ(Shown(kColorValue), "YUV420      ");
    EXPECT_EQ(PropertyReads().back(), Read(12, 30));
}

} // namespace
} // namespace centre
