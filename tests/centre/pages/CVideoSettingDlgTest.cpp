// The video setting page against the simulated box: its rows on both
// sub-pages, what the step buttons show, and what "Apply" and "Refresh" send
// and read.
#include "CaseNames.h"
#include "VideoSettingFixture.h"
#include "VideoSettingIds.h"

#include <QFont>
#include <QRect>

#include <ostream>
#include <string>
#include <vector>

namespace centre {
namespace {

using test::Padded;
using test::PropertyReads;
using test::Read;
using test::VideoSettingPage;
using test::Write;
using test::Writes;

using test_support::PrintTo; // rows print as their names

using namespace video_setting_ids;

// Field widths of the tables (text bytes less the closing NUL).
QString InputText(const char* text) {
    return Padded(QString::fromLatin1(text), 19);
}
QString ColorText(const char* text) {
    return Padded(QString::fromLatin1(text), 15);
}
QString FormatText(const char* text) {
    return Padded(QString::fromLatin1(text), 19);
}
QString AspectText(const char* text) {
    return Padded(QString::fromLatin1(text), 19);
}
QString SuperResText(const char* text) {
    return Padded(QString::fromLatin1(text), 19);
}
QString LevelBText(const char* text) {
    return Padded(QString::fromLatin1(text), 16);
}

// --- Rows and places --------------------------------------------------------

struct RowCase {
    const char* name;
    int subPage;
    int caption, frame, value, next, previous;
    const char* captionText;
    const char* startValue;
    int y;
};

constexpr RowCase kRowCases[] = {
    {"ControlMode", 0, kControlModeCaption, kControlModeFrame, kControlModeValue, kControlModeNext,
     0, "Control Mode", "DipSwitch", 15},
    {"InputSource", 0, kInputCaption, kInputFrame, kInputValue, kInputNext, 0, "Input Source",
     "HDMI", 85},
    {"HdmiOutputColor", 0, kColorCaption, kColorFrame, kColorValue, kColorNext, 0,
     "HDMI Output Color", "RGB444", 155},
    {"OutputFormat", 0, kFormatCaption, kFormatFrame, kFormatValue, kFormatNext, kFormatPrevious,
     "Output Format", "1920x1080 p60.00", 225},
    {"SuperResolution", 1, kSuperResCaption, kSuperResFrame, kSuperResValue, kSuperResNext, 0,
     "Super Resolution Mode", "Disable", 15},
    {"AspectRatio", 1, kAspectCaption, kAspectFrame, kAspectValue, kAspectNext, 0, "Aspect Ratio",
     "Full Screen", 85},
    {"Enable3GLevelB", 1, kLevelBCaption, kLevelBFrame, kLevelBValue, kLevelBNext, 0,
     "Enable 3G Level-B", "Disable", 155},
};

class VideoSettingRow : public VideoSettingPage, public ::testing::WithParamInterface<RowCase> {
protected:
    void ShowRowsOf(int subPage) {
        host.subPage = static_cast<std::uint8_t>(subPage);
        page.ShowSubPage(host.subPage);
    }
};

TEST_P(VideoSettingRow, SitsOnTheGridWithItsStartTextsAndFonts) {
    const RowCase& row = GetParam();
    ShowRowsOf(row.subPage);
    const int y = row.y;
    EXPECT_EQ(page.item(row.caption)->geometry(), QRect(50, y, 300, 20));
    EXPECT_EQ(page.item(row.frame)->geometry(), QRect(50, y + 15, 300, 48));
    EXPECT_EQ(page.item(row.value)->geometry(), QRect(60, y + 30, 250, 30));
    if (row.previous != 0) {
        EXPECT_EQ(page.item(row.previous)->geometry(), QRect(360, y + 23, 40, 39));
        EXPECT_EQ(page.item(row.next)->geometry(), QRect(410, y + 23, 40, 39));
        EXPECT_EQ(Shown(row.previous), "<<");
    } else {
        EXPECT_EQ(page.item(row.next)->geometry(), QRect(360, y + 23, 40, 39));
    }
    EXPECT_EQ(Shown(row.caption), QString::fromLatin1(row.captionText));
    EXPECT_EQ(Shown(row.frame), "");
    EXPECT_EQ(Shown(row.value), QString::fromLatin1(row.startValue));
    EXPECT_EQ(Shown(row.next), ">>");
    for (int id : {row.caption, row.frame, row.next}) {
        EXPECT_DOUBLE_EQ(page.item(id)->font().pointSizeF(), 12.0) << id;
        EXPECT_EQ(page.item(id)->font().family(), "Arial");
    }
    EXPECT_DOUBLE_EQ(page.item(row.value)->font().pointSizeF(), 18.2);
}

TEST_P(VideoSettingRow, IsShownOnItsOwnSubPageOnly) {
    const RowCase& row = GetParam();
    std::vector<int> ids{row.caption, row.frame, row.value, row.next};
    if (row.previous != 0) {
        ids.push_back(row.previous);
    }
    for (int subPage : {0, 1, 2}) {
        ShowRowsOf(subPage);
        for (int id : ids) {
            const bool steppable = id != kControlModeNext;
            EXPECT_EQ(page.IsItemShown(id), subPage == row.subPage && steppable)
                << "sub-page " << subPage << " control " << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ModelTolvik, VideoSettingRow, ::testing::ValuesIn(kRowCases),
                         test_support::RowName);

TEST_F(VideoSettingPage, WithoutABoxThePageShowsNoRowAndTalksToNoBox) {
    host.model = 255;
    page.LayoutForModel();
    trelda_sim::ClearCallLog();
    for (int subPage : {0, 1}) {
        host.subPage = static_cast<std::uint8_t>(subPage);
        page.ShowSubPage(host.subPage);
        page.LoadFromBox(kPort);
        page.ApplyToBox();
    }
    for (const RowCase& row : kRowCases) {
        for (int id : {row.caption, row.frame, row.value, row.next}) {
            EXPECT_FALSE(page.IsItemShown(id)) << id;
        }
    }
    EXPECT_TRUE(trelda_sim::CallLog().empty());
}

// --- Loading ----------------------------------------------------------------

TEST_F(VideoSettingPage, SubPage0ReadsReferenceGenlockControlInputFormatColourInOrder) {
    trelda_sim::ClearCallLog();
    page.LoadFromBox(kPort);
    EXPECT_EQ(PropertyReads(), (std::vector<std::string>{Read(25, 30), Read(26, 3), Read(38, 2),
                                                         Read(3, 2), Read(4, 2), Read(13, 2)}));
    EXPECT_TRUE(Writes().empty());
}

TEST_F(VideoSettingPage, SubPage0ShowsWhatTheBoxReports) {
    trelda_sim::SetProperty(38, 0, {1, 0});
    trelda_sim::SetProperty(3, 0, {4, 0});
    trelda_sim::SetProperty(4, 0, {7, 0});
    trelda_sim::SetProperty(13, 0, {6, 0});
    Open();
    EXPECT_EQ(Shown(kControlModeValue), "DipSwitch");
    EXPECT_EQ(Shown(kInputValue), InputText("SDI\t\t\t"));
    EXPECT_EQ(Shown(kFormatCaption), "Output Format ");
    EXPECT_EQ(Shown(kFormatValue), FormatText("1280x720 59.94p"));
    EXPECT_EQ(Shown(kColorValue), ColorText("YUV444"));

    trelda_sim::SetProperty(38, 0, {0, 0});
    Refresh();
    EXPECT_EQ(Shown(kControlModeValue), "USB");
}

TEST_F(VideoSettingPage, AControlModeByteOf2LeavesTheText) {
    trelda_sim::SetProperty(38, 0, {0, 0});
    Open();
    ASSERT_EQ(Shown(kControlModeValue), "USB");
    trelda_sim::SetProperty(38, 0, {2, 0});
    Refresh();
    EXPECT_EQ(Shown(kControlModeValue), "USB");
}

TEST_F(VideoSettingPage, ValuesWithoutARecordLeaveTextsAsTheyWere) {
    Open();
    trelda_sim::SetProperty(3, 0, {9, 0});
    trelda_sim::SetProperty(13, 0, {0, 0});
    trelda_sim::SetProperty(4, 0, {40, 0});
    Refresh();
    EXPECT_EQ(Shown(kInputValue), InputText("HDMI"));
    EXPECT_EQ(Shown(kColorValue), ColorText("RGB444"));
    EXPECT_EQ(Shown(kFormatValue), FormatText("1920x1080 59.94p"));
}

TEST_F(VideoSettingPage, FailedReadsShowTheTextsOfTheBytesLastRead) {
    Open();
    Click(kInputNext); // HDMI -> SDI, on the page only
    trelda_sim::FailNextReads(6);
    Refresh();
    // The input text follows the code last read from the box, not the step.
    EXPECT_EQ(Shown(kInputValue), InputText("HDMI"));
    EXPECT_EQ(Shown(kFormatValue), FormatText("1920x1080 59.94p"));
    EXPECT_EQ(Shown(kColorValue), ColorText("RGB444"));
}

TEST_F(VideoSettingPage, SubPage1ReadsSuperResolution3GLevelBAndAspectRatio) {
    PageUp();
    trelda_sim::SetProperty(53, 0, {2, 0});
    trelda_sim::SetProperty(29, 0, {1, 0});
    trelda_sim::SetProperty(15, 0, {5, 0});
    Refresh();
    EXPECT_EQ(PropertyReads(), (std::vector<std::string>{Read(53, 2), Read(29, 2), Read(15, 2)}));
    EXPECT_EQ(Shown(kSuperResValue), SuperResText("Middle\t"));
    EXPECT_EQ(Shown(kLevelBValue), LevelBText("Enable"));
    EXPECT_EQ(Shown(kAspectValue), AspectText("UnderScan"));
}

TEST_F(VideoSettingPage, ASuperResolutionCodeAbove3HasNoText) {
    PageUp();
    ASSERT_EQ(Shown(kSuperResValue), SuperResText("Disable"));
    trelda_sim::SetProperty(53, 0, {4, 0});
    Refresh();
    EXPECT_EQ(Shown(kSuperResValue), SuperResText("Disable"));
    // The page holds code 4 now: ">>" goes above the last option, back to the first.
    Click(kSuperResNext);
    EXPECT_EQ(Shown(kSuperResValue), SuperResText("Disable"));
}

TEST_F(VideoSettingPage, AFailed3GLevelBReadLeavesItsText) {
    PageUp();
    Click(kLevelBNext);
    trelda_sim::FailPropertyReads(29, 0);
    Refresh();
    EXPECT_EQ(Shown(kLevelBValue), LevelBText("Enable"));
}

// --- Stepping ---------------------------------------------------------------

struct CycleCase {
    const char* name;
    int subPage;
    int button;
    int value;
    std::vector<QString> texts; // after each press
};

class VideoSettingCycle : public VideoSettingPage,
                          public ::testing::WithParamInterface<CycleCase> {};

TEST_P(VideoSettingCycle, StepButtonCyclesThroughTheRowsOptions) {
    const CycleCase& c = GetParam();
    Open();
    if (c.subPage == 1) {
        PageUp();
    }
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
        Click(c.button);
        EXPECT_EQ(Shown(c.value), c.texts[i]) << "press " << i + 1;
    }
    EXPECT_TRUE(Writes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VideoSettingCycle,
    ::testing::Values(CycleCase{"InputSource",
                                0,
                                kInputNext,
                                kInputValue,
                                {InputText("SDI\t\t\t"), InputText("VGA"), InputText("HDMI")}},
                      CycleCase{"HdmiOutputColorClass0",
                                0,
                                kColorNext,
                                kColorValue,
                                {ColorText("YUV444"), ColorText("YUV422"), ColorText("RGB444")}},
                      CycleCase{"SuperResolution",
                                1,
                                kSuperResNext,
                                kSuperResValue,
                                {SuperResText("Low\t"), SuperResText("Middle\t"),
                                 SuperResText("High\t"), SuperResText("Disable")}},
                      CycleCase{"AspectRatio",
                                1,
                                kAspectNext,
                                kAspectValue,
                                {AspectText("Full Screen (16:9)"), AspectText("Dot By Dot"),
                                 AspectText("4 : 3"), AspectText("14 : 9"), AspectText("UnderScan"),
                                 AspectText("Pan Scan 16 : 9"), AspectText("Keep Aspect Ratio")}},
                      CycleCase{"Enable3GLevelB",
                                1,
                                kLevelBNext,
                                kLevelBValue,
                                {LevelBText("Enable"), LevelBText("Disable")}}),
    test_support::RowName);

TEST_F(VideoSettingPage, HdmiOutputColorOffersYuv420OnlyWithOutputFormatClass1) {
    trelda_sim::SetProperty(4, 0, {16, 1});
    Open();
    const std::vector<QString> expected{ColorText("YUV444"), ColorText("YUV422"),
                                        ColorText("YUV420"), ColorText("RGB444")};
    for (const QString& text : expected) {
        Click(kColorNext);
        EXPECT_EQ(Shown(kColorValue), text);
    }
}

TEST_F(VideoSettingPage, AHeldYuv420StepsToTheFirstColourOutsideClass1) {
    trelda_sim::SetProperty(4, 0, {16, 2});
    trelda_sim::SetProperty(13, 0, {15, 0});
    Open();
    ASSERT_EQ(Shown(kColorValue), ColorText("YUV420"));
    Click(kColorNext);
    EXPECT_EQ(Shown(kColorValue), ColorText("RGB444"));
}

TEST_F(VideoSettingPage, SteppingEveryRowAndLeavingWithoutApplySendsNothing) {
    Open();
    Click(kInputNext);
    Click(kColorNext);
    Click(kFormatNext);
    Click(kFormatPrevious, 2);
    PageUp();
    Click(kSuperResNext);
    Click(kAspectNext);
    Click(kLevelBNext);
    Return();
    EXPECT_TRUE(Writes().empty());
}

// --- Apply ------------------------------------------------------------------

TEST_F(VideoSettingPage, ApplyOnSubPage0WritesAspectColourInputFormatInOrder) {
    trelda_sim::SetProperty(15, 0, {3, 0});
    Open();
    PageUp(); // sub-page 1 reads the aspect ratio: 3
    PageUp();
    Click(kInputNext);  // HDMI -> SDI (code 4)
    Click(kColorNext);  // RGB444 -> YUV444 (code 6)
    Click(kFormatNext); // 1920x1080 59.94p -> 50.00p (code 17, class 0)
    page.ApplyToBox();
    EXPECT_EQ(Writes(), (std::vector<std::string>{Write(15, 0, {3}), Write(13, 0, {6}),
                                                  Write(3, 0, {4}), Write(4, 0, {17, 0})}));
    EXPECT_EQ(Shown(kFormatCaption), "Output Format ");
}

TEST_F(VideoSettingPage, ApplyOnSubPage1WritesSuperResolutionAtIndex1Then3GLevelBThenAspect) {
    Open();
    PageUp();
    Click(kSuperResNext, 3); // High
    Click(kLevelBNext);      // Enable
    Click(kAspectNext, 2);   // Dot By Dot
    page.ApplyToBox();
    EXPECT_EQ(Writes(),
              (std::vector<std::string>{Write(53, 1, {3}), Write(29, 0, {1}), Write(15, 0, {2})}));
}

TEST_F(VideoSettingPage, ApplyDoesNotReloadAndRefreshShowsWhatTheBoxNowReports) {
    Open();
    Click(kInputNext);
    Click(kFormatPrevious);
    page.ApplyToBox();
    // Only the aspect ratio, which this sub-page does not load, is read.
    EXPECT_EQ(PropertyReads(), (std::vector<std::string>{Read(15, 2)}));
    EXPECT_EQ(Shown(kInputValue), InputText("SDI\t\t\t"));

    trelda_sim::ClearCallLog();
    Refresh();
    EXPECT_EQ(Shown(kInputValue), InputText("SDI\t\t\t"));
    EXPECT_EQ(Shown(kFormatValue), FormatText("1920x1080 60.00p"));
    EXPECT_EQ(trelda_sim::Property(3, 0)->at(0), 4);

    PageUp();
    Click(kSuperResNext, 2);
    Click(kAspectNext);
    page.ApplyToBox();
    Refresh();
    EXPECT_EQ(Shown(kSuperResValue), SuperResText("Middle\t"));
    EXPECT_EQ(Shown(kAspectValue), AspectText("Full Screen (16:9)"));
}

// Before the aspect ratio was read from the box or stepped, sub-page 0's
// "Apply" must not send a value the user never saw.
TEST_F(VideoSettingPage, ApplyOnSubPage0BeforeTheAspectWasLoadedWritesBackTheBoxsOwn) {
    trelda_sim::SetProperty(15, 0, {4, 0});
    Open();
    page.ApplyToBox();
    EXPECT_EQ(PropertyReads(), (std::vector<std::string>{Read(15, 2)}));
    EXPECT_EQ(Writes().front(), Write(15, 0, {4}));
    EXPECT_EQ(Writes().size(), 4u);
}

TEST_F(VideoSettingPage, ApplyOnSubPage0WithTheAspectUnreadableLeavesItOut) {
    Open();
    trelda_sim::FailPropertyReads(15, 0);
    page.ApplyToBox();
    EXPECT_EQ(Writes(), (std::vector<std::string>{Write(13, 0, {10}), Write(3, 0, {1}),
                                                  Write(4, 0, {16, 0})}));
}

TEST_F(VideoSettingPage, ApplyBeforeAnySuccessfulLoadWritesWhatTheStartTextsShow) {
    trelda_sim::FailNextReads(6);
    Open();
    ASSERT_EQ(Shown(kInputValue), InputText("HDMI"));
    ASSERT_EQ(Shown(kFormatValue), FormatText("1920x1080 60.00p"));
    ASSERT_EQ(Shown(kColorValue), "RGB444");
    trelda_sim::FailPropertyReads(15, 0);
    page.ApplyToBox();
    // "HDMI" (code 1), "RGB444" (code 10), 1920x1080 60.00p (code 15, class 0).
    EXPECT_EQ(Writes(), (std::vector<std::string>{Write(13, 0, {10}), Write(3, 0, {1}),
                                                  Write(4, 0, {15, 0})}));
}

TEST_F(VideoSettingPage, KillPageTimerWithoutATimerDoesNothing) {
    Open();
    page.KillPageTimer();
    EXPECT_TRUE(trelda_sim::CallLog().empty());
}

} // namespace
} // namespace centre
