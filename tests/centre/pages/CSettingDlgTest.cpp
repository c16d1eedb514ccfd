// The setting page against the simulated box: its rows, the steps that stay
// on the page, "Apply", and the hardware reset.
#include "CSettingDlg.h"
#include "CaseNames.h"
#include "FakeHost.h"
#include "SdkCalls.h"
#include "SettingIds.h"

#include "SkinButton.h"
#include "TreldaSim.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace centre {
namespace {

using namespace setting_ids;
constexpr std::uint32_t kNoPort = 0xFFFFFFFFu;

// The log line of a property write that the box refused.
std::string Refused(std::string line) {
    return line.replace(line.rfind(" -> 1"), 5, " -> 0");
}

class SettingPage : public ::testing::Test {
protected:
    void SetUp() override {
        trelda_sim::Reset();
        host.resize(650, 400);
        host.show();
    }

    // The main window's part: layout once, then a load each time page 4 is
    // entered.
    void LayOut(std::uint8_t model = 66) {
        host.model = model;
        page.LayoutForModel();
        page.setGeometry(110, 65, 540, 335);
        page.show();
    }
    void Enter() {
        page.LoadFromBox(kNoPort);
        trelda_sim::ClearCallLog();
    }
    void SetBox(std::uint8_t noSignal, std::uint8_t osdHide) {
        trelda_sim::SetProperty(51, 0, {noSignal, 0});
        trelda_sim::SetProperty(21, 0, {osdHide, 0});
    }
    void Click(int id) { QTest::mouseClick(page.item(id), Qt::LeftButton); }
    QString Shown(int id) { return page.ItemText(id).trimmed(); }

    test::FakeHost host;
    CSettingDlg page{host, &host};
};

struct ControlPlace {
    int id;
    QRect place;
};

TEST_F(SettingPage, Model66ShowsTheTwoRowsAndTheResetButtonInTheirPlaces) {
    LayOut();
    const std::vector<ControlPlace> shown = {
        {kOsdCaption, {55, 30, 300, 20}},       {kOsdFrame, {55, 45, 300, 48}},
        {kOsdValue, {65, 60, 250, 30}},         {kOsdNext, {375, 52, 40, 39}},
        {kNoSignalCaption, {55, 115, 300, 20}}, {kNoSignalFrame, {55, 130, 300, 48}},
        {kNoSignalValue, {65, 145, 250, 30}},   {kNoSignalNext, {375, 137, 40, 39}},
        {kHardwareReset, {55, 215, 360, 50}},
    };
    for (const ControlPlace& control : shown) {
        SCOPED_TRACE(control.id);
        EXPECT_TRUE(page.IsItemShown(control.id));
        EXPECT_EQ(page.item(control.id)->geometry(), control.place);
    }
    for (int id : {kLockCaption, kLockFrame, kLockValue, kLockNext, kPatternCaption, kPatternFrame,
                   kPatternValue, kPatternNext, kDipCaption, kDipFrame, kDipValue, kDipNext,
                   kHotPlugCaption, kHotPlugFrame, kHotPlugValue, kHotPlugNext}) {
        EXPECT_FALSE(page.IsItemShown(id)) << id;
    }
    auto* reset = page.itemAs<ui::SkinButton>(kHardwareReset);
    EXPECT_EQ(reset->UpFaceName(), "RESET_BTU_U");
    EXPECT_EQ(reset->DownFaceName(), "RESET_BTU_D");
}

TEST_F(SettingPage, EveryRowGetsItsTextsAndFonts) {
    LayOut();
    const std::vector<std::pair<int, const char*>> texts = {
        {kLockCaption, "Function Button"},
        {kLockValue, "Un-Locked"},
        {kLockNext, ">>"},
        {kOsdCaption, "OSD Hide Mode"},
        {kOsdValue, "Hide"},
        {kOsdNext, ">>"},
        {kPatternCaption, "Pattern Mode"},
        {kPatternValue, "Disable"},
        {kPatternNext, ">>"},
        {kNoSignalCaption, "No Signal Mode"},
        {kNoSignalValue, "Disable"},
        {kNoSignalNext, ">>"},
        {kDipCaption, "DipSwitch 8(1) Mode"},
        {kDipValue, "Full Screen"},
        {kDipNext, ">>"},
        {kHotPlugCaption, "Hot Plug Detect"},
        {kHotPlugValue, "Disable"},
        {kHotPlugNext, ">>"},
        {kLockFrame, ""},
        {kOsdFrame, ""},
        {kPatternFrame, ""},
        {kNoSignalFrame, ""},
        {kDipFrame, ""},
        {kHotPlugFrame, ""},
    };
    for (const auto& [id, text] : texts) {
        EXPECT_EQ(page.ItemText(id), text) << id;
    }
    EXPECT_DOUBLE_EQ(page.item(kOsdCaption)->font().pointSizeF(), 12.0);
    EXPECT_DOUBLE_EQ(page.item(kOsdNext)->font().pointSizeF(), 12.0);
    EXPECT_DOUBLE_EQ(page.item(kOsdValue)->font().pointSizeF(), 18.2);
    EXPECT_EQ(page.item(kOsdValue)->font().family(), "Arial");
}

TEST_F(SettingPage, LoadShowsTheBoxCodesWithTheirPaddedTexts) {
    SetBox(1, 0);
    LayOut();
    page.LoadFromBox(kNoPort);
    EXPECT_EQ(page.ItemText(kNoSignalValue), "Blue Screen    ");
    EXPECT_EQ(page.ItemText(kOsdValue), "Disable        ");
    EXPECT_EQ(test::PropertyReads(),
              (std::vector<std::string>{test::Read(51, 2), test::Read(21, 2)}));
}

struct StepCase {
    const char* name;
    int button;
    int value;
    std::uint8_t noSignal;
    std::uint8_t osdHide;
    std::vector<const char*> texts; // after each press
    int applied;                    // the two writes of "Apply" afterwards: 21, then 51
    int appliedNoSignal;
};

class SettingSteps : public SettingPage, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SettingSteps, StayOnThePageUntilApply) {
    const StepCase& c = GetParam();
    SetBox(c.noSignal, c.osdHide);
    LayOut();
    Enter();
    for (const char* text : c.texts) {
        Click(c.button);
        EXPECT_EQ(Shown(c.value), text);
    }
    EXPECT_TRUE(trelda_sim::CallLog().empty());
    page.ApplyToBox();
    EXPECT_EQ(test::Writes(), (std::vector<std::string>{test::Write(21, 0, {c.applied}),
                                                        test::Write(51, 0, {c.appliedNoSignal})}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingSteps,
    ::testing::Values(
        StepCase{"NoSignalThreeTimesBackToTheStart",
                 kNoSignalNext,
                 kNoSignalValue,
                 0,
                 1,
                 {"Blue Screen", "Disable Output", "Black Screen"},
                 1,
                 0},
        StepCase{
            "OsdHideToggles", kOsdNext, kOsdValue, 2, 0, {"Enable", "Disable", "Enable"}, 1, 2},
        // A code the table does not know keeps the text; the step starts over at 0.
        StepCase{"OsdHideFromCode7", kOsdNext, kOsdValue, 1, 7, {"Disable"}, 0, 1}),
    test_support::RowName);

TEST_F(SettingPage, AnUnknownCodeKeepsTheTextAndIsWrittenBack) {
    SetBox(0, 7);
    LayOut();
    Enter();
    EXPECT_EQ(Shown(kOsdValue), "Hide");
    page.ApplyToBox();
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{test::Write(21, 0, {7}), test::Write(51, 0, {0})}));
}

TEST_F(SettingPage, EnteringAgainShowsTheBoxValuesAndForgetsTheSteps) {
    SetBox(2, 1);
    LayOut();
    Enter();
    Click(kNoSignalNext);
    Click(kOsdNext);
    EXPECT_EQ(Shown(kNoSignalValue), "Black Screen");
    page.LoadFromBox(kNoPort);
    EXPECT_EQ(Shown(kNoSignalValue), "Disable Output");
    EXPECT_EQ(Shown(kOsdValue), "Enable");
}

TEST_F(SettingPage, DefaultSendsNothingAndReloads) {
    SetBox(2, 1);
    LayOut();
    Enter();
    Click(kNoSignalNext);
    page.RestoreDefaults();
    EXPECT_TRUE(test::Writes().empty());
    EXPECT_EQ(trelda_sim::CallLog().size(), 2u);
    EXPECT_EQ(Shown(kNoSignalValue), "Disable Output");
}

TEST_F(SettingPage, AFailedReadLeavesValueAndText) {
    SetBox(1, 1);
    LayOut();
    Enter();
    trelda_sim::SetProperty(51, 0, {2, 0});
    trelda_sim::FailPropertyReads(51, 0);
    page.LoadFromBox(kNoPort);
    EXPECT_EQ(Shown(kNoSignalValue), "Blue Screen");
    page.ApplyToBox();
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{test::Write(21, 0, {1}), test::Write(51, 0, {1})}));
}

TEST_F(SettingPage, HardwareResetSendsTheResetAndReidentifiesTheBox) {
    LayOut();
    Enter();
    Click(kHardwareReset);
    EXPECT_TRUE(host.forcedReconnect);
    EXPECT_EQ(test::Writes(), std::vector<std::string>{test::Write(1, 0, {1})});
}

TEST_F(SettingPage, HardwareResetWithAFailingWriteStillReidentifiesTheBox) {
    LayOut();
    Enter();
    trelda_sim::FailNextWrites(1);
    Click(kHardwareReset);
    EXPECT_TRUE(host.forcedReconnect);
    EXPECT_EQ(test::Writes(), std::vector<std::string>{Refused(test::Write(1, 0, {1}))});
}

TEST_F(SettingPage, WithoutABoxOnlyTheLockRowAndTheResetButtonShowAndNothingIsSent) {
    LayOut(255);
    EXPECT_TRUE(page.IsItemShown(kLockCaption));
    EXPECT_TRUE(page.IsItemShown(kLockValue));
    EXPECT_TRUE(page.IsItemShown(kLockNext));
    EXPECT_TRUE(page.IsItemShown(kHardwareReset));
    for (int id : {kOsdCaption, kOsdValue, kOsdNext, kNoSignalCaption, kNoSignalValue,
                   kNoSignalNext, kPatternCaption, kDipCaption, kHotPlugCaption}) {
        EXPECT_FALSE(page.IsItemShown(id)) << id;
    }
    page.LoadFromBox(kNoPort);
    Click(kLockNext);
    EXPECT_EQ(Shown(kLockValue), "Locked");
    Click(kLockNext);
    EXPECT_EQ(Shown(kLockValue), "Un-Locked");
    page.ApplyToBox();
    page.RestoreDefaults();
    Click(kHardwareReset);
    EXPECT_TRUE(host.forcedReconnect);
    EXPECT_TRUE(trelda_sim::CallLog().empty());
}

} // namespace
} // namespace centre
