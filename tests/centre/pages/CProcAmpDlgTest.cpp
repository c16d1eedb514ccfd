// The proc amp page against the simulated box: what the sliders and texts
// show, and which SDK calls reach the box as the user moves them.
#include "CProcAmpDlg.h"
#include "FakeHost.h"
#include "ProcAmpIds.h"
#include "SdkCalls.h"
#include "WindowAroundPage.h"

#include "TreldaSdk.h"
#include "TreldaSim.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace centre {
namespace {

using namespace proc_amp_ids;

struct RowIds {
    const char* name;
    int caption;
    int slider;
    int value;
    int edit;
    int code;
    int y;
    int sliderY;
};

constexpr std::array<RowIds, 4> kRows = {{
    {"Brightness", kBrightnessCaption, kBrightnessSlider, kBrightnessValue, kBrightnessEdit, 2, 70,
     68},
    {"Contrast", kContrastCaption, kContrastSlider, kContrastValue, kContrastEdit, 3, 120, 117},
    {"Hue", kHueCaption, kHueSlider, kHueValue, kHueEdit, 4, 170, 167},
    {"Saturation", kSaturationCaption, kSaturationSlider, kSaturationValue, kSaturationEdit, 5, 220,
     217},
}};

std::string ProcAmpWrite(int code, int value, int result = 1) {
    return "TRELDA_SET_VIDEO_PROC_AMP h=0x00000001 code=" + std::to_string(code) +
           " value=" + std::to_string(value) + " -> " + std::to_string(result);
}

class ProcAmpPage : public ::testing::Test {
protected:
    void SetUp() override { trelda_sim::Reset(); }

    // What the main window does on "Proc Amp": prepare its record, fill the
    // first five bytes from the box and lay the page out with it.
    void Enter() {
        std::array<std::uint8_t, CProcAmpDlg::kRecordSize> record;
        record.fill(128);
        record[4] = 0;
        record[6] = 0;
        TRELDA_GET_MORVIBOX_PROC_AMP(host.box, &record[0], &record[1], &record[2], &record[3],
                                     &record[4]);
        page.LayoutForModel(host.box, 0xFFFFFFFFu, record.data());
        trelda_sim::ClearCallLog();
        host.pollHold = -1;
        host.holdPollCalls = 0;
    }

    QSlider* Slider(int row) { return page.itemAs<QSlider>(kRows[row].slider); }
    QString Value(int row) { return page.ItemText(kRows[row].value); }
    QString Edit(int row) { return page.ItemText(kRows[row].edit); }

    test::FakeHost host;
    CProcAmpDlg page{host, &host};
};

TEST_F(ProcAmpPage, EntryShowsTheBoxValuesWithoutWriting) {
    trelda_sim::SetProcAmp({0, 255, 128, 64, 0});
    Enter();
    const std::array<int, 4> expected = {0, 255, 128, 64};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(kRows[row].name);
        EXPECT_EQ(Slider(row)->value(), expected[row]);
        EXPECT_EQ(Slider(row)->minimum(), 0);
        EXPECT_EQ(Slider(row)->maximum(), 255);
        EXPECT_EQ(Value(row), QString::number(expected[row]));
        EXPECT_EQ(Edit(row), QString::asprintf("%03d", expected[row]));
    }
    EXPECT_TRUE(test::Writes().empty());
    EXPECT_EQ(host.holdPollCalls, 0);
}

TEST_F(ProcAmpPage, LayoutPlacesTheFourRowsWithArial13) {
    Enter();
    EXPECT_EQ(page.item(kGroup)->geometry(), QRect(50, 30, 375, 240));
    EXPECT_EQ(page.ItemText(kGroup), "Proc Amp");
    for (int row = 0; row < 4; ++row) {
        const RowIds& r = kRows[row];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(page.ItemText(r.caption), r.name);
        EXPECT_EQ(page.item(r.caption)->geometry(), QRect(70, r.y, 80, 20));
        EXPECT_EQ(page.item(r.slider)->geometry(), QRect(160, r.sliderY, 200, 25));
        EXPECT_EQ(page.item(r.value)->geometry(), QRect(370, r.y, 30, 20));
        EXPECT_TRUE(page.IsItemShown(r.value));
        EXPECT_FALSE(page.IsItemShown(r.edit));
        for (int id : {r.caption, r.slider, r.value}) {
            EXPECT_EQ(page.item(id)->font().family(), "Arial");
            EXPECT_DOUBLE_EQ(page.item(id)->font().pointSizeF(), 13.0);
        }
    }
}

TEST_F(ProcAmpPage, DraggingWritesEachNewPositionOnceAndHoldsThePoll) {
    trelda_sim::SetProcAmp({100, 128, 128, 128, 0});
    Enter();
    for (int position : {101, 102, 103, 103}) {
        Slider(0)->setSliderPosition(position);
    }
    EXPECT_EQ(test::Writes(), (std::vector<std::string>{ProcAmpWrite(2, 101), ProcAmpWrite(2, 102),
                                                        ProcAmpWrite(2, 103)}));
    EXPECT_EQ(Value(0), "103");
    EXPECT_EQ(host.holdPollCalls, 3);
    EXPECT_EQ(host.pollHold, 2);
    EXPECT_EQ(trelda_sim::ProcAmp().brightness, 103);
}

TEST_F(ProcAmpPage, DraggingBackToTheStartWritesTheStartAgain) {
    Enter();
    Slider(1)->setSliderPosition(130);
    Slider(1)->setSliderPosition(128);
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{ProcAmpWrite(3, 130), ProcAmpWrite(3, 128)}));
    EXPECT_EQ(trelda_sim::ProcAmp().contrast, 128);
}

TEST_F(ProcAmpPage, KeyboardStepsWriteTheNewPosition) {
    Enter();
    Slider(2)->setFocus();
    QTest::keyClick(Slider(2), Qt::Key_Right);
    QTest::keyClick(Slider(2), Qt::Key_Left);
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{ProcAmpWrite(4, 129), ProcAmpWrite(4, 128)}));
}

TEST_F(ProcAmpPage, DefaultRestoresTheBoxAndReadsBackWithoutWritingTheValues) {
    Enter();
    Slider(3)->setSliderPosition(40);
    trelda_sim::ClearCallLog();

    page.RestoreDefaults();

    const std::vector<std::string> log = trelda_sim::CallLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=1 index=0 len=1 data=00 -> 1");
    EXPECT_EQ(log[1].rfind("TRELDA_GET_MORVIBOX_PROC_AMP h=0x00000001", 0), 0u) << log[1];
    EXPECT_EQ(Slider(3)->value(), 128);
    EXPECT_EQ(Value(3), "128");
}

TEST_F(ProcAmpPage, DefaultWithAFailedReadKeepsThePageValues) {
    Enter();
    Slider(0)->setSliderPosition(90);
    trelda_sim::FailNextReads(1);
    page.RestoreDefaults();
    EXPECT_EQ(Slider(0)->value(), 90);
    EXPECT_EQ(Value(0), "90");
}

TEST_F(ProcAmpPage, WithTheBoxGoneSlidersStillShowTheirValues) {
    Enter();
    trelda_sim::SetAttached(false);
    Slider(0)->setSliderPosition(129);
    EXPECT_EQ(Value(0), "129");
    EXPECT_EQ(test::Writes(), std::vector<std::string>{ProcAmpWrite(2, 129, 0)});
}

TEST_F(ProcAmpPage, OutsideEditionTwoApplyAndReturnWriteNothing) {
    Enter();
    Slider(0)->setSliderPosition(10);
    trelda_sim::ClearCallLog();
    page.ApplyToBox();
    page.RevertOnReturn();
    EXPECT_TRUE(test::Writes().empty());
    EXPECT_EQ(Slider(0)->value(), 10);
}

class ProcAmpEditionTwo : public ProcAmpPage {
protected:
    void SetUp() override {
        ProcAmpPage::SetUp();
        host.edition = 2;
        Enter();
    }
};

TEST_F(ProcAmpEditionTwo, EditBoxesTakeThePlaceOfTheValueTexts) {
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(kRows[row].name);
        EXPECT_FALSE(page.IsItemShown(kRows[row].value));
        EXPECT_TRUE(page.IsItemShown(kRows[row].edit));
        EXPECT_EQ(page.item(kRows[row].edit)->geometry(), QRect(370, kRows[row].y, 30, 20));
        EXPECT_EQ(Edit(row), "128");
        EXPECT_EQ(page.itemAs<QLineEdit>(kRows[row].edit)->maxLength(), 3);
    }
}

TEST_F(ProcAmpEditionTwo, ReturnTakesBackAnUnconfirmedMove) {
    Slider(1)->setSliderPosition(200);
    EXPECT_EQ(Edit(1), "200");
    page.RevertOnReturn();
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{ProcAmpWrite(3, 200), ProcAmpWrite(3, 128)}));
    EXPECT_EQ(Slider(1)->value(), 128);
    EXPECT_EQ(Edit(1), "128");
    EXPECT_EQ(trelda_sim::ProcAmp().contrast, 128);
}

TEST_F(ProcAmpEditionTwo, ApplyConfirmsSoReturnKeepsTheValue) {
    Slider(1)->setSliderPosition(200);
    page.ApplyToBox();
    page.RevertOnReturn();
    EXPECT_EQ(test::Writes(),
              (std::vector<std::string>{ProcAmpWrite(3, 200), ProcAmpWrite(3, 200)}));
    EXPECT_EQ(Slider(1)->value(), 200);
}

TEST_F(ProcAmpEditionTwo, ApplyWritesATypedValueLimitedTo255) {
    page.SetItemText(kRows[2].edit, "300");
    page.ApplyToBox();
    EXPECT_EQ(test::Writes(), std::vector<std::string>{ProcAmpWrite(4, 255)});
    EXPECT_EQ(Slider(2)->value(), 255);
    EXPECT_EQ(Edit(2), "255");
}

TEST_F(ProcAmpEditionTwo, ABoxWithoutANumberStopsConfirmAndRevertBeforeAnyWrite) {
    Slider(0)->setSliderPosition(50);
    trelda_sim::ClearCallLog();
    page.SetItemText(kRows[3].edit, "x1");
    page.ApplyToBox();
    page.RevertOnReturn();
    EXPECT_TRUE(test::Writes().empty());
    EXPECT_EQ(Slider(0)->value(), 50);
}

// Enter and Escape typed on the page stay on it: the window around it would
// otherwise press its default button or close.
class ProcAmpKeys : public ::testing::TestWithParam<Qt::Key> {};

TEST_P(ProcAmpKeys, NeverReachTheWindowAroundThePage) {
    trelda_sim::Reset();
    test::FakeHost host;
    test::WindowAroundPage window;
    CProcAmpDlg page(host, &window);
    host.edition = 2;
    page.LayoutForModel(host.box, 0xFFFFFFFFu, nullptr);
    window.show();
    auto* edit = page.itemAs<QLineEdit>(kBrightnessEdit);
    edit->setFocus();
    QTest::keyClick(edit, GetParam());
    QTest::keyClick(page.item(kBrightnessSlider), GetParam());
    EXPECT_TRUE(window.StillOpen());
}

INSTANTIATE_TEST_SUITE_P(EnterAndEscape, ProcAmpKeys,
                         ::testing::Values(Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape));

} // namespace
} // namespace centre
