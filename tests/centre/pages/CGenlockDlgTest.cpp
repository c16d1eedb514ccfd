// The genlock page against the simulated box: the reference text, limits and
// enable states of a load, the delays written while they move, and "Apply".
#include "CGenlockDlg.h"
#include "CaseNames.h"
#include "FakeHost.h"
#include "GenlockIds.h"
#include "SdkCalls.h"
#include "WindowAroundPage.h"

#include "TreldaSim.h"

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace centre {
namespace {

using namespace genlock_ids;

// What the box reports for the genlock page.
struct GenlockBox {
    int mode = 1; // Ref-In
    int reference = 7;
    int output = 12;
    int termination = 0;
    int modeLock = 0;
    int vertical = 0;
    int horizontal = 0;
};

std::uint8_t Byte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

void SetBox(const GenlockBox& b) {
    trelda_sim::SetProperty(26, 0, {Byte(b.mode), Byte(b.reference), 0, 0});
    trelda_sim::SetProperty(4, 0, {Byte(b.output), 0});
    trelda_sim::SetProperty(46, 0, {Byte(b.termination), 0});
    trelda_sim::SetProperty(38, 0, {Byte(b.modeLock), 0});
    trelda_sim::SetProperty(
        27, 0,
        {Byte(b.vertical), Byte(b.vertical >> 8), Byte(b.horizontal), Byte(b.horizontal >> 8), 1});
}

// The delay write as the log shows it: vertical and horizontal high byte
// first, then the commit flag.
std::string DelayWrite(int vertical, int horizontal, int commit) {
    return test::Write(
        27, 0, {vertical >> 8, vertical & 0xFF, horizontal >> 8, horizontal & 0xFF, commit});
}

class GenlockPage : public ::testing::Test {
protected:
    void SetUp() override {
        trelda_sim::Reset();
        host.resize(650, 400);
        host.show();
        page.LayoutForModel();
        page.setGeometry(110, 65, 540, 335);
        page.show();
    }

    // The main window's "Genlock": a load of the page.
    void Enter(const GenlockBox& box) {
        SetBox(box);
        page.LoadFromBox();
        trelda_sim::ClearCallLog();
    }
    void Click(int id) { QTest::mouseClick(page.item(id), Qt::LeftButton); }
    void Type(int edit, const QString& text) {
        auto* box = page.itemAs<QLineEdit>(edit);
        box->clear();
        QTest::keyClicks(box, text);
    }
    void PressEnter(int edit) { QTest::keyClick(page.item(edit), Qt::Key_Return); }
    QSlider* Slider(int id) { return page.itemAs<QSlider>(id); }
    bool Enabled(int id) { return page.item(id)->isEnabled(); }

    test::FakeHost host;
    CGenlockDlg page{host, &host};
};

struct ControlPlace {
    int id;
    QRect place;
};

TEST_F(GenlockPage, LayoutPlacesTheControlsAndHidesTheTerminationRow) {
    const std::vector<ControlPlace> places = {
        {kModeCaption, {30, 10, 300, 20}},        {kModeFrame, {30, 25, 300, 48}},
        {kModeValue, {60, 40, 260, 30}},          {kModeNext, {360, 33, 40, 39}},
        {kInfoGroup, {30, 90, 445, 200}},         {kReferenceCaption, {55, 120, 120, 20}},
        {kReferenceValue, {175, 120, 200, 20}},   {kVerticalCaption, {55, 160, 120, 20}},
        {kVerticalSlider, {120, 187, 175, 25}},   {kVerticalLower, {298, 188, 25, 25}},
        {kVerticalRaise, {325, 188, 25, 25}},     {kVerticalEdit, {355, 188, 45, 25}},
        {kVerticalUnit, {405, 188, 50, 25}},      {kHorizontalCaption, {55, 220, 120, 20}},
        {kHorizontalSlider, {120, 247, 175, 25}}, {kHorizontalLower, {298, 245, 25, 25}},
        {kHorizontalRaise, {325, 245, 25, 25}},   {kHorizontalEdit, {355, 245, 45, 25}},
        {kHorizontalUnit, {405, 246, 50, 20}},
    };
    for (const ControlPlace& control : places) {
        EXPECT_EQ(page.item(control.id)->geometry(), control.place) << control.id;
        EXPECT_TRUE(page.IsItemShown(control.id)) << control.id;
    }
    for (int id : {kVerticalValue, kHorizontalValue, kTerminationCaption, kTerminationFrame,
                   kTerminationValue, kTerminationNext}) {
        EXPECT_FALSE(page.IsItemShown(id)) << id;
    }
    const std::vector<std::pair<int, const char*>> texts = {
        {kModeCaption, "Genlock Mode"},
        {kModeValue, "Free-Run"},
        {kModeNext, ">>"},
        {kInfoGroup, "Info"},
        {kReferenceCaption, "Ref-in :"},
        {kReferenceValue, "-  NO SIGNAL  -"},
        {kVerticalCaption, "V Sync Delay :"},
        {kHorizontalCaption, "H Sync Delay :"},
        {kVerticalUnit, "[H]"},
        {kHorizontalUnit, "[Clock]"},
        {kVerticalEdit, "0"},
        {kHorizontalEdit, "0"},
        {kVerticalRaise, ">>"},
        {kVerticalLower, "<<"},
        {kTerminationCaption, "Ref-in Termination"},
    };
    for (const auto& [id, text] : texts) {
        EXPECT_EQ(page.ItemText(id), text) << id;
    }
    EXPECT_DOUBLE_EQ(page.item(kModeCaption)->font().pointSizeF(), 12.0);
    EXPECT_DOUBLE_EQ(page.item(kModeValue)->font().pointSizeF(), 18.2);
    EXPECT_EQ(page.itemAs<QLineEdit>(kVerticalEdit)->maxLength(), 4);
}

TEST_F(GenlockPage, LoadReadsInOrderAndWritesNothing) {
    SetBox({});
    page.LoadFromBox();
    EXPECT_EQ(test::PropertyReads(),
              (std::vector<std::string>{test::Read(25, 30), test::Read(46, 2), test::Read(38, 2),
                                        test::Read(4, 2), test::Read(26, 4), test::Read(27, 4)}));
    EXPECT_TRUE(test::Writes().empty());
}

struct ReferenceCase {
    const char* name;
    int width, height, rate, hundredths, interlace;
    const char* text;
};

class GenlockReferenceText : public GenlockPage,
                             public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(GenlockReferenceText, ShowsTheReferenceSignal) {
    const ReferenceCase& c = GetParam();
    trelda_sim::SetProperty(25, 0,
                            {Byte(c.width), Byte(c.width >> 8), Byte(c.height), Byte(c.height >> 8),
                             Byte(c.rate), Byte(c.hundredths), Byte(c.interlace)});
    page.LoadFromBox();
    EXPECT_EQ(page.ItemText(kReferenceValue), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, GenlockReferenceText,
    ::testing::Values(ReferenceCase{"Interlaced5994", 1920, 1080, 59, 94, 1, "1920x1080  59.94i"},
                      ReferenceCase{"Progressive50", 1280, 720, 50, 0, 0, "1280x720  50.00p"},
                      ReferenceCase{"Rate100OrMore", 1280, 720, 100, 0, 0, "1280x720  100.0p"},
                      ReferenceCase{"Rate120", 1920, 1080, 120, 0, 1, "1920x1080  120.0i"},
                      ReferenceCase{"InterlaceFlagOtherThan1", 720, 486, 29, 97, 2,
                                    "720x486  29.97p"},
                      ReferenceCase{"WidthZero", 0, 1080, 59, 94, 1, "-  NO SIGNAL  -"},
                      ReferenceCase{"HeightZero", 1920, 0, 59, 94, 1, "-  NO SIGNAL  -"}),
    test_support::RowName);

TEST_F(GenlockPage, AFailedReferenceReadShowsNoSignal) {
    page.LoadFromBox();
    EXPECT_EQ(page.ItemText(kReferenceValue), "1920x1080  59.94p");
    trelda_sim::FailPropertyReads(25, 0);
    page.LoadFromBox();
    EXPECT_EQ(page.ItemText(kReferenceValue), "-  NO SIGNAL  -");
}

struct EnableCase {
    const char* name;
    GenlockBox box;
    int verticalLimit;
    int horizontalLimit;
    bool verticalEnabled;
    bool horizontalEnabled;
    const char* mode;
};

class GenlockEnableStates : public GenlockPage, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(GenlockEnableStates, FollowModeReferenceAndOutput) {
    const EnableCase& c = GetParam();
    Enter(c.box);
    EXPECT_EQ(Slider(kVerticalSlider)->maximum(), c.verticalLimit);
    EXPECT_EQ(Slider(kHorizontalSlider)->maximum(), c.horizontalLimit);
    for (int id : {kVerticalEdit, kVerticalRaise, kVerticalLower, kVerticalValue}) {
        EXPECT_EQ(Enabled(id), c.verticalEnabled) << id;
    }
    for (int id : {kHorizontalEdit, kHorizontalRaise, kHorizontalLower}) {
        EXPECT_EQ(Enabled(id), c.horizontalEnabled) << id;
    }
    if (c.box.mode != 0) {
        for (int id : {kHorizontalCaption, kHorizontalSlider, kHorizontalUnit}) {
            EXPECT_EQ(Enabled(id), c.horizontalEnabled) << id;
        }
    }
    EXPECT_EQ(page.ItemText(kModeValue).trimmed(), c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, GenlockEnableStates,
    ::testing::Values(
        EnableCase{"FreeRun", {.mode = 0}, 0, 0, false, false, "Free-Run"},
        EnableCase{"Reference7Output12", {}, 1125, 2200, true, true, "Ref-In"},
        EnableCase{"Reference7Output14", {.output = 14}, 1125, 0, true, false, "Ref-In"},
        EnableCase{
            "Reference0Output1", {.reference = 0, .output = 1}, 525, 1716, true, true, "Ref-In"},
        EnableCase{"Reference45Output19SelfIn",
                   {.mode = 2, .reference = 45, .output = 19},
                   1125,
                   2200,
                   true,
                   true,
                   "Self-In"}),
    test_support::RowName);

TEST_F(GenlockPage, AnUnknownReferenceKeepsTheLimitsAndDisablesTheHorizontalDelay) {
    Enter({});
    Enter({.reference = 3});
    EXPECT_EQ(Slider(kVerticalSlider)->maximum(), 1125);
    EXPECT_EQ(Slider(kHorizontalSlider)->maximum(), 0);
    EXPECT_FALSE(Enabled(kHorizontalEdit));
}

TEST_F(GenlockPage, TheModeLockDisablesTheModeStep) {
    Enter({.modeLock = 1});
    EXPECT_FALSE(Enabled(kModeNext));
    Enter({.modeLock = 0});
    EXPECT_TRUE(Enabled(kModeNext));
}

TEST_F(GenlockPage, LoadShowsDelaysAndTermination) {
    Enter({.termination = 1, .vertical = 300, .horizontal = 1000});
    EXPECT_EQ(Slider(kVerticalSlider)->value(), 300);
    EXPECT_EQ(Slider(kHorizontalSlider)->value(), 1000);
    EXPECT_EQ(page.ItemText(kVerticalEdit), "300");
    EXPECT_EQ(page.ItemText(kHorizontalEdit), "1000");
    EXPECT_EQ(page.ItemText(kVerticalValue), "300");
    EXPECT_EQ(page.ItemText(kTerminationValue).trimmed(), "Open termination");
}

TEST_F(GenlockPage, ModeStepTogglesFreeRunAndRefInOnThePageOnly) {
    Enter({.mode = 2});
    const std::vector<const char*> texts = {"Free-Run", "Ref-In", "Free-Run"};
    for (const char* text : texts) {
        Click(kModeNext);
        EXPECT_EQ(page.ItemText(kModeValue).trimmed(), text);
    }
    EXPECT_TRUE(trelda_sim::CallLog().empty());
    EXPECT_TRUE(Enabled(kVerticalEdit));
}

TEST_F(GenlockPage, DraggingASliderWritesEachNewPositionUncommitted) {
    Enter({});
    for (int position : {1, 2, 2}) {
        Slider(kVerticalSlider)->setSliderPosition(position);
    }
    Slider(kHorizontalSlider)->setSliderPosition(7);
    EXPECT_EQ(test::Writes(), (std::vector<std::string>{DelayWrite(1, 0, 0), DelayWrite(2, 0, 0),
                                                        DelayWrite(2, 7, 0)}));
    EXPECT_EQ(page.ItemText(kVerticalEdit), "2");
    EXPECT_EQ(page.ItemText(kVerticalValue), "2");
    EXPECT_EQ(page.ItemText(kHorizontalEdit), "7");
}

TEST_F(GenlockPage, LowerAtZeroKeepsZeroAndWrites) {
    Enter({.vertical = 0});
    Click(kVerticalLower);
    EXPECT_EQ(page.ItemText(kVerticalEdit), "0");
    Click(kVerticalRaise);
    EXPECT_EQ(page.ItemText(kVerticalEdit), "1");
    EXPECT_EQ(Slider(kVerticalSlider)->value(), 1);
    EXPECT_EQ(test::Writes(), (std::vector<std::string>{DelayWrite(0, 0, 0), DelayWrite(1, 0, 0)}));
}

TEST_F(GenlockPage, RaiseAtTheLimitKeepsTheLimitAndWrites) {
    Enter({.vertical = 1125});
    Click(kVerticalRaise);
    EXPECT_EQ(page.ItemText(kVerticalEdit), "1125");
    EXPECT_EQ(Slider(kVerticalSlider)->value(), 1125);
    EXPECT_EQ(test::Writes(), std::vector<std::string>{DelayWrite(1125, 0, 0)});
}

TEST_F(GenlockPage, EnterSendsTheTypedDelaysHighByteFirst) {
    Enter({});
    Type(kVerticalEdit, "300");
    Type(kHorizontalEdit, "1000");
    PressEnter(kHorizontalEdit);
    const std::vector<std::string> expected = {
        "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=27 index=0 len=5 data=012C03E800 -> 1"};
    EXPECT_EQ(test::Writes(), expected);
    EXPECT_EQ(Slider(kVerticalSlider)->value(), 300);
    EXPECT_EQ(Slider(kHorizontalSlider)->value(), 1000);
    // The box reports them low byte first.
    EXPECT_EQ(trelda_sim::Property(27, 0).value_or(std::vector<std::uint8_t>{}),
              (std::vector<std::uint8_t>{0x2C, 0x01, 0xE8, 0x03, 0}));
}

TEST_F(GenlockPage, EnterLimitsTheTypedDelays) {
    Enter({.output = 14});
    // The horizontal delay is disabled and keeps its 0.
    Type(kVerticalEdit, "5000");
    PressEnter(kVerticalEdit);
    EXPECT_EQ(test::Writes(), std::vector<std::string>{DelayWrite(1125, 0, 0)});
    EXPECT_EQ(page.ItemText(kVerticalEdit), "1125");
    EXPECT_EQ(page.ItemText(kHorizontalEdit), "0");
}

TEST_F(GenlockPage, EnterWithoutTwoNumbersWritesNothing) {
    Enter({});
    Type(kVerticalEdit, "12");
    Type(kHorizontalEdit, "");
    PressEnter(kVerticalEdit);
    Type(kHorizontalEdit, "x");
    PressEnter(kVerticalEdit);
    EXPECT_TRUE(test::Writes().empty());
}

TEST_F(GenlockPage, ApplyAfterAModeChangeWritesTheModeFirstAndTheDelaysNextTime) {
    Enter({.vertical = 300, .horizontal = 1000});
    // The mode at the last Apply starts as Free-Run, so Ref-In counts as new.
    page.ApplyToBox();
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{test::Write(46, 0, {0}), test::Write(26, 0, {1})}));
    trelda_sim::ClearCallLog();
    page.ApplyToBox();
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{test::Write(46, 0, {0}), test::Write(26, 0, {1}),
                                        "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=27 index=0 "
                                        "len=5 data=012C03E801 -> 1"}));

    Click(kModeNext); // Free-Run
    trelda_sim::ClearCallLog();
    page.ApplyToBox();
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{test::Write(46, 0, {0}), test::Write(26, 0, {0})}));
    trelda_sim::ClearCallLog();
    page.ApplyToBox();
    EXPECT_EQ(test::Writes().size(), 3u);
    EXPECT_EQ(test::Writes().back(), DelayWrite(300, 1000, 1));

    page.LoadFromBox();
    EXPECT_EQ(page.ItemText(kModeValue).trimmed(), "Free-Run");
}

TEST_F(GenlockPage, ApplyInFreeRunCommitsDelaysLimitedToZero) {
    // Free-Run: both limits are 0.
    Enter({.mode = 0, .vertical = 40, .horizontal = 9});
    page.ApplyToBox();
    EXPECT_EQ(test::Writes().back(), DelayWrite(0, 0, 1));
}

TEST_F(GenlockPage, DefaultRestoresTheGenlockGroupAndReloads) {
    Enter({.termination = 1, .vertical = 300});
    page.RestoreDefaults();
    const std::vector<std::string> log = trelda_sim::CallLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), test::Write(1, 0, {2}));
    EXPECT_EQ(test::Writes().size(), 1u);
    EXPECT_EQ(test::PropertyReads().size(), 6u);
    EXPECT_EQ(page.ItemText(kModeValue).trimmed(), "Free-Run");
    EXPECT_EQ(page.ItemText(kVerticalEdit), "0");
    EXPECT_EQ(page.ItemText(kTerminationValue).trimmed(), "75 ohms termination");
}

// Enter and Escape typed on the page stay on it: the window around it would
// otherwise press its default button or close.
class GenlockKeys : public ::testing::TestWithParam<Qt::Key> {};

TEST_P(GenlockKeys, NeverReachTheWindowAroundThePage) {
    trelda_sim::Reset();
    test::FakeHost host;
    test::WindowAroundPage window;
    CGenlockDlg page(host, &window);
    page.LayoutForModel();
    page.LoadFromBox();
    window.show();
    for (int id : {kVerticalEdit, kHorizontalEdit, kVerticalSlider}) {
        page.item(id)->setFocus();
        QTest::keyClick(page.item(id), GetParam());
    }
    EXPECT_TRUE(window.StillOpen());
}

INSTANTIATE_TEST_SUITE_P(EnterAndEscape, GenlockKeys,
                         ::testing::Values(Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape));

} // namespace
} // namespace centre
