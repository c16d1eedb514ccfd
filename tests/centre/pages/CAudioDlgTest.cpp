// The audio page against the simulated box: its three rows, what a load
// shows, the steps that stay on the page and the writes of "Apply".
#include "CAudioDlg.h"
#include "AudioIds.h"
#include "CaseNames.h"
#include "FakeHost.h"
#include "SdkCalls.h"

#include "TreldaSim.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace centre {
namespace {

using namespace audio_ids;
constexpr std::uint32_t kNoPort = 0xFFFFFFFFu;

class AudioPage : public ::testing::Test {
protected:
    void SetUp() override {
        trelda_sim::Reset();
        host.resize(650, 400);
        host.show();
        page.LayoutForModel();
        page.setGeometry(110, 65, 540, 335);
        page.show();
    }

    // What the box reports: input kind (id 3), mute (10), source (9) and
    // level standard (32).
    void SetBox(int inputKind, int mute, int source, int standard) {
        trelda_sim::SetProperty(3, 0, {static_cast<std::uint8_t>(inputKind), 0});
        trelda_sim::SetProperty(10, 0, {static_cast<std::uint8_t>(mute), 0});
        trelda_sim::SetProperty(9, 0, {static_cast<std::uint8_t>(source), 0});
        trelda_sim::SetProperty(32, 0, {static_cast<std::uint8_t>(standard), 0});
    }
    // The main window's "Audio": layout and load.
    void Enter() {
        page.LayoutForModel();
        page.LoadFromBox(kNoPort);
        trelda_sim::ClearCallLog();
    }
    void Click(int id) { QTest::mouseClick(page.item(id), Qt::LeftButton); }
    QString Shown(int id) { return page.ItemText(id).trimmed(); }

    test::FakeHost host;
    CAudioDlg page{host, &host};
};

struct RowPlaces {
    int caption, frame, value, next;
    int y;
};

TEST_F(AudioPage, LayoutShowsTheThreeRowsInTheirPlacesBeforeTheFirstLoad) {
    const std::vector<std::pair<RowPlaces, const char*>> rows = {
        {{kMuteCaption, kMuteFrame, kMuteValue, kMuteNext, 35}, "Audio Mute"},
        {{kSourceCaption, kSourceFrame, kSourceValue, kSourceNext, 115}, "Audio Source"},
        {{kLevelCaption, kLevelFrame, kLevelValue, kLevelNext, 195}, "Audio Level"},
    };
    for (const auto& [r, caption] : rows) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(page.ItemText(r.caption), caption);
        EXPECT_EQ(page.ItemText(r.frame), "");
        EXPECT_EQ(page.ItemText(r.next), ">>");
        EXPECT_EQ(page.item(r.caption)->geometry(), QRect(50, r.y, 300, 20));
        EXPECT_EQ(page.item(r.frame)->geometry(), QRect(50, r.y + 15, 300, 48));
        EXPECT_EQ(page.item(r.value)->geometry(), QRect(60, r.y + 30, 250, 30));
        EXPECT_EQ(page.item(r.next)->geometry(), QRect(370, r.y + 23, 40, 39));
        for (int id : {r.caption, r.frame, r.value, r.next}) {
            EXPECT_TRUE(page.IsItemShown(id)) << id;
        }
        EXPECT_DOUBLE_EQ(page.item(r.caption)->font().pointSizeF(), 12.0);
        EXPECT_DOUBLE_EQ(page.item(r.value)->font().pointSizeF(), 19.5);
        EXPECT_EQ(page.item(r.value)->font().family(), "Arial");
    }
    EXPECT_EQ(page.ItemText(kMuteValue), "ON");
    EXPECT_EQ(page.ItemText(kSourceValue), "Internal");
    EXPECT_EQ(page.ItemText(kLevelValue), "Internal");
}

TEST_F(AudioPage, LoadReadsInOrderAndShowsTheBoxValues) {
    SetBox(1, 1, 2, 0);
    page.LoadFromBox(kNoPort);
    EXPECT_EQ(test::PropertyReads(),
              (std::vector<std::string>{test::Read(3, 2), test::Read(10, 2), test::Read(9, 2),
                                        test::Read(32, 2)}));
    EXPECT_EQ(page.ItemText(kMuteValue), test::Padded("ON", 15));
    EXPECT_EQ(page.ItemText(kSourceValue), test::Padded("HDMI", 19));
    EXPECT_EQ(page.ItemText(kLevelValue), test::Padded("SMPTE(USA)", 15));
    EXPECT_TRUE(test::Writes().empty());
}

struct SourceStepCase {
    const char* name;
    int inputKind;
    int source;                     // as read from the box
    std::vector<const char*> texts; // after each press
};

class AudioSourceSteps : public AudioPage, public ::testing::WithParamInterface<SourceStepCase> {};

TEST_P(AudioSourceSteps, FollowTheCycle) {
    const SourceStepCase& c = GetParam();
    SetBox(c.inputKind, 0, c.source, 0);
    Enter();
    for (const char* text : c.texts) {
        Click(kSourceNext);
        EXPECT_EQ(Shown(kSourceValue), text);
    }
    EXPECT_TRUE(trelda_sim::CallLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, AudioSourceSteps,
    ::testing::Values(
        SourceStepCase{"AllFourSources", 1, 0, {"SDI", "HDMI", "L/R Audio", "Default", "SDI"}},
        SourceStepCase{
            "InputKind2PassesOverHdmi", 2, 1, {"L/R Audio", "Default", "SDI", "L/R Audio"}},
        SourceStepCase{"MixAudioFromTheBoxGoesToDefault", 1, 4, {"Default"}},
        SourceStepCase{"UnknownSourceStartsOver", 1, 9, {"Default"}}),
    test_support::RowName);

TEST_F(AudioPage, MuteAndLevelToggle) {
    SetBox(1, 0, 0, 1);
    Enter();
    EXPECT_EQ(Shown(kMuteValue), "OFF");
    EXPECT_EQ(Shown(kLevelValue), "EBU(Europe)");
    Click(kMuteNext);
    Click(kLevelNext);
    EXPECT_EQ(Shown(kMuteValue), "ON");
    EXPECT_EQ(Shown(kLevelValue), "SMPTE(USA)");
    Click(kMuteNext);
    Click(kLevelNext);
    EXPECT_EQ(Shown(kMuteValue), "OFF");
    EXPECT_EQ(Shown(kLevelValue), "EBU(Europe)");
}

TEST_F(AudioPage, ApplyWritesMuteSourceAndStandardInThatOrder) {
    SetBox(1, 1, 2, 0);
    Enter();
    Click(kSourceNext); // "L/R Audio"
    Click(kLevelNext);  // "EBU(Europe)"
    Click(kMuteNext);   // "OFF"
    EXPECT_TRUE(test::Writes().empty());
    page.ApplyToBox();
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{test::Write(10, 0, {0}), test::Write(9, 0, {3}),
                                        test::Write(32, 0, {1})}));
    // The box reports them at the next load.
    page.LoadFromBox(kNoPort);
    EXPECT_EQ(Shown(kMuteValue), "OFF");
    EXPECT_EQ(Shown(kSourceValue), "L/R Audio");
    EXPECT_EQ(Shown(kLevelValue), "EBU(Europe)");
}

TEST_F(AudioPage, AFailedSourceReadShowsThePreviousSource) {
    SetBox(1, 0, 3, 0);
    Enter();
    trelda_sim::SetProperty(9, 0, {1, 0});
    trelda_sim::FailPropertyReads(9, 0);
    page.LayoutForModel();
    page.LoadFromBox(kNoPort);
    EXPECT_EQ(Shown(kSourceValue), "L/R Audio");
}

TEST_F(AudioPage, AFailedSourceReadBeforeAnyOtherShowsDefault) {
    trelda_sim::FailPropertyReads(9, 0);
    page.LoadFromBox(kNoPort);
    EXPECT_EQ(Shown(kSourceValue), "Default");
}

TEST_F(AudioPage, ReturnWritesNothingAndDefaultOnlyReloads) {
    SetBox(1, 1, 1, 1);
    Enter();
    Click(kMuteNext);
    page.RevertOnReturn();
    EXPECT_TRUE(trelda_sim::CallLog().empty());
    page.RestoreDefaults();
    EXPECT_TRUE(test::Writes().empty());
    EXPECT_EQ(Shown(kMuteValue), "ON");
}

} // namespace
} // namespace centre
