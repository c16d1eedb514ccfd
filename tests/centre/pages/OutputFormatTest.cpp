// The output format row of the video setting page: the format read from the
// box, "<<" and ">>" with the firmware ranges and class bytes, the genlock
// reference filter, the pull-back of "YUV420" and what "Apply" sends.
#include "CaseNames.h"
#include "VideoSettingFixture.h"
#include "VideoSettingIds.h"

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace centre {
namespace {

using test::Padded;
using test::VideoSettingPage;
using test::Write;
using test::Writes;

using test_support::PrintTo; // rows print as their names

using namespace video_setting_ids;

constexpr std::uint32_t kNewFirmware = 0x0126;
constexpr std::uint32_t kOldFirmware = 263; // 0x0107, the last without the 3840x2160 block

struct Format {
    const char* text;
    int code;
    int formatClass; // as read from and sent to a box on firmware above 0x0107
};

// Index 1-32 at [index - 1].
constexpr std::array<Format, 32> kFormats = {{
    {"1920x1080 60.00p", 15, 0}, {"1920x1080 59.94p", 16, 0}, {"1920x1080 50.00p", 17, 0},
    {"1920x1080 30.00p", 18, 0}, {"1920x1080 29.97p", 19, 0}, {"1920x1080 25.00p", 20, 0},
    {"1920x1080 24.00p", 21, 0}, {"1920x1080 23.98p", 22, 0}, {"1920x1080 60.00i", 12, 0},
    {"1920x1080 59.94i", 13, 0}, {"1920x1080 50.00i", 14, 0}, {"1280x720 60.00p", 6, 0},
    {"1280x720 59.94p", 7, 0},   {"1280x720 50.00p", 8, 0},   {"720x480 59.94i", 1, 0},
    {"720x576 50.00i", 2, 0},    {"4096x2160 60.00p", 15, 2}, {"4096x2160 59.94p", 16, 2},
    {"4096x2160 50.00p", 17, 2}, {"4096x2160 30.00p", 18, 2}, {"4096x2160 29.97p", 19, 2},
    {"4096x2160 25.00p", 20, 2}, {"4096x2160 24.00p", 21, 2}, {"4096x2160 23.98p", 22, 2},
    {"3840x2160 60.00p", 15, 1}, {"3840x2160 59.94p", 16, 1}, {"3840x2160 50.00p", 17, 1},
    {"3840x2160 30.00p", 18, 1}, {"3840x2160 29.97p", 19, 1}, {"3840x2160 25.00p", 20, 1},
    {"3840x2160 24.00p", 21, 1}, {"3840x2160 23.98p", 22, 1},
}};

QString FormatText(int index) {
    return Padded(QString::fromLatin1(kFormats[index - 1].text), 19);
}

QString ColorText(const char* text) {
    return Padded(QString::fromLatin1(text), 15);
}

void BoxFormat(int code, int formatClass) {
    trelda_sim::SetProperty(
        4, 0, {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(formatClass)});
}

void BoxFormatAt(int index) {
    BoxFormat(kFormats[index - 1].code, kFormats[index - 1].formatClass);
}

// Genlock mode and reference code (property 26) and whether the reference
// rate has hundredths (byte 5 of property 25).
void BoxGenlock(int mode, int reference, bool fractional) {
    trelda_sim::SetProperty(
        26, 0, {static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(reference), 0});
    trelda_sim::SetProperty(
        25, 0, {0x80, 0x07, 0x38, 0x04, 59, static_cast<std::uint8_t>(fractional ? 94 : 0), 0});
}

class OutputFormatRow : public VideoSettingPage {
protected:
    void UseFirmware(std::uint32_t firmware) {
        host.firmware = firmware;
        page.LayoutForModel();
    }
};

// --- The format read from the box --------------------------------------------

struct ReadCase {
    const char* name;
    int code;
    int formatClass;
    int index;
};

class OutputFormatRead : public OutputFormatRow, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(OutputFormatRead, ShowsTheFormatOfCodeAndClassAndSendsBothBack) {
    const ReadCase& c = GetParam();
    BoxFormat(c.code, c.formatClass);
    Open();
    EXPECT_EQ(Shown(kFormatValue), FormatText(c.index));
    trelda_sim::FailPropertyReads(15, 0);
    page.ApplyToBox();
    EXPECT_EQ(Writes().back(), Write(4, 0, {kFormats[c.index - 1].code, c.formatClass}));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, OutputFormatRead,
    ::testing::Values(ReadCase{"Code16Class0", 16, 0, 2}, ReadCase{"Code16Class1", 16, 1, 26},
                      ReadCase{"Code16Class2", 16, 2, 18}, ReadCase{"Code15Class2", 15, 2, 17},
                      ReadCase{"Code22Class2", 22, 2, 24}, ReadCase{"Code15Class1", 15, 1, 25},
                      ReadCase{"Code22Class1", 22, 1, 32}, ReadCase{"Code22Class0", 22, 0, 8},
                      ReadCase{"Code15OtherClass", 15, 7, 1}, ReadCase{"Code12", 12, 0, 9},
                      ReadCase{"Code14Class1", 14, 1, 11}, ReadCase{"Code6", 6, 0, 12},
                      ReadCase{"Code8Class2", 8, 2, 14}, ReadCase{"Code1", 1, 0, 15},
                      ReadCase{"Code2Class1", 2, 1, 16}),
    test_support::RowName);

TEST_F(OutputFormatRow, ACodeWithoutAFormatKeepsTheIndexButTakesTheClass) {
    BoxFormatAt(2);
    Open();
    for (int code : {0, 3, 5, 9, 11, 23, 255}) {
        BoxFormat(code, 1);
        Refresh();
        EXPECT_EQ(Shown(kFormatValue), FormatText(2)) << code;
    }
    trelda_sim::FailPropertyReads(15, 0);
    page.ApplyToBox();
    EXPECT_EQ(Writes().back(), Write(4, 0, {16, 1}));
}

TEST_F(OutputFormatRow, AFailedReadKeepsIndexAndClass) {
    BoxFormatAt(30);
    Open();
    BoxFormatAt(3);
    trelda_sim::FailPropertyReads(4, 0);
    Refresh();
    EXPECT_EQ(Shown(kFormatValue), FormatText(30));
    trelda_sim::FailPropertyReads(15, 0);
    page.ApplyToBox();
    EXPECT_EQ(Writes().back(), Write(4, 0, {20, 1}));
}

// --- Stepping -----------------------------------------------------------------

struct StepCase {
    const char* name;
    std::uint32_t firmware;
    int start;
    int genlockMode;
    int reference;
    bool fractional;
    int button;
    std::vector<int> indexes; // after each press
    int sentClass;            // sent by "Apply" after the last press
};

class OutputFormatStep : public OutputFormatRow, public ::testing::WithParamInterface<StepCase> {};

TEST_P(OutputFormatStep, EachPressLandsOnTheNextAcceptedFormat) {
    const StepCase& c = GetParam();
    UseFirmware(c.firmware);
    BoxFormatAt(c.start);
    BoxGenlock(c.genlockMode, c.reference, c.fractional);
    Open();
    ASSERT_EQ(Shown(kFormatValue), FormatText(c.start));
    for (std::size_t i = 0; i < c.indexes.size(); ++i) {
        Click(c.button);
        ASSERT_EQ(Shown(kFormatValue), FormatText(c.indexes[i])) << "press " << i + 1;
    }
    EXPECT_TRUE(Writes().empty());
    trelda_sim::FailPropertyReads(15, 0);
    page.ApplyToBox();
    EXPECT_EQ(Writes().back(), Write(4, 0, {kFormats[c.indexes.back() - 1].code, c.sentClass}));
}

std::vector<int> Range(int first, int last) {
    std::vector<int> indexes;
    for (int i = first; i <= last; ++i) {
        indexes.push_back(i);
    }
    return indexes;
}

std::vector<int> Then(std::vector<int> indexes, std::initializer_list<int> more) {
    indexes.insert(indexes.end(), more);
    return indexes;
}

constexpr int kNext = kFormatNext;
constexpr int kPrevious = kFormatPrevious;

INSTANTIATE_TEST_SUITE_P(
    FirmwareRanges, OutputFormatStep,
    ::testing::Values(
        StepCase{"New32Forward", kNewFirmware, 32, 0, 0, false, kNext, {1}, 0},
        StepCase{"New1Backward", kNewFirmware, 1, 0, 0, false, kPrevious, {32}, 1},
        StepCase{"New16ForwardClass2", kNewFirmware, 16, 0, 0, false, kNext, {17}, 2},
        StepCase{"New24ForwardClass1", kNewFirmware, 24, 0, 0, false, kNext, {25}, 1},
        StepCase{"New25BackwardClass2", kNewFirmware, 25, 0, 0, false, kPrevious, {24}, 2},
        StepCase{"New17BackwardClass0", kNewFirmware, 17, 0, 0, false, kPrevious, {16}, 0},
        StepCase{"NewFullLap", kNewFirmware, 1, 0, 0, false, kNext, Then(Range(2, 32), {1}), 0},
        StepCase{"Old24Forward", kOldFirmware, 24, 0, 0, false, kNext, {1}, 0},
        StepCase{"Old1Backward", kOldFirmware, 1, 0, 0, false, kPrevious, {24}, 1},
        StepCase{"Old16ForwardClass1", kOldFirmware, 16, 0, 0, false, kNext, {17}, 1},
        StepCase{"OldFullLap", kOldFirmware, 1, 0, 0, false, kNext, Then(Range(2, 24), {1}), 0},
        StepCase{"Old3840HeldForwardWraps", kOldFirmware, 30, 0, 0, false, kNext, {1}, 0}),
    test_support::RowName);

INSTANTIATE_TEST_SUITE_P(
    ReferenceFilter, OutputFormatStep,
    ::testing::Values(
        StepCase{"Ref0Forward", kNewFirmware, 2, 1, 0, false, kNext, {10, 13, 15, 18, 2}, 0},
        StepCase{"Ref0Backward", kNewFirmware, 2, 1, 0, true, kPrevious, {18, 15, 13, 10, 2}, 0},
        StepCase{"Ref1Forward", kNewFirmware, 3, 1, 1, false, kNext, {11, 14, 16, 19, 3}, 0},
        StepCase{"Ref1Backward", kNewFirmware, 3, 1, 1, false, kPrevious, {19, 16, 14, 11, 3}, 0},
        StepCase{"Ref1EndsOn4096", kNewFirmware, 3, 1, 1, false, kNext, {11, 14, 16, 19}, 2},
        StepCase{"Ref4FractionalForward", kNewFirmware, 1, 1, 4, true, kNext, {13, 13, 13}, 0},
        StepCase{"Ref4FractionalBackward", kNewFirmware, 13, 1, 4, true, kPrevious, {13, 13}, 0},
        StepCase{"Ref4Whole", kNewFirmware, 5, 1, 4, false, kNext, {12, 12}, 0},
        // The class of the step is kept when the filter picks the format.
        StepCase{"Ref4KeepsTheClassOfTheStep", kNewFirmware, 24, 1, 4, true, kNext, {13}, 1},
        StepCase{"Ref6", kNewFirmware, 1, 1, 6, false, kPrevious, {14, 14}, 0},
        StepCase{"Ref7Fractional", kNewFirmware, 2, 1, 7, true, kNext, {10, 13, 15, 18, 2}, 0},
        StepCase{"Ref7Whole", kNewFirmware, 1, 1, 7, false, kNext, {9, 12, 17, 1}, 0},
        StepCase{"Ref7WholeBackward", kNewFirmware, 1, 1, 7, false, kPrevious, {17, 12, 9, 1}, 0},
        StepCase{"Ref9", kNewFirmware, 3, 1, 9, false, kNext, {11, 14, 16, 19, 3}, 0},
        StepCase{
            "Ref10Fractional", kNewFirmware, 2, 1, 10, true, kPrevious, {18, 15, 13, 10, 2}, 0},
        StepCase{"Ref10Whole", kNewFirmware, 1, 1, 10, false, kNext, {9, 12, 17}, 2},
        StepCase{"Ref12", kNewFirmware, 16, 1, 12, false, kNext, {19, 3, 11}, 0},
        StepCase{"Ref5IsNotFiltered", kNewFirmware, 1, 1, 5, false, kNext, Then(Range(2, 32), {1}),
                 0},
        StepCase{"Ref5IsNotFilteredOld", kOldFirmware, 1, 1, 5, false, kNext,
                 Then(Range(2, 24), {1}), 0},
        StepCase{"Ref7WholeOld", kOldFirmware, 12, 1, 7, false, kNext, {17, 1}, 0},
        StepCase{"Ref7WholeOldClass1", kOldFirmware, 12, 1, 7, false, kNext, {17}, 1},
        StepCase{"Ref1Old", kOldFirmware, 16, 1, 1, false, kNext, {19}, 1},
        StepCase{"FreeRunningIsNotFiltered", kNewFirmware, 3, 0, 1, false, kNext, {4, 5}, 0},
        StepCase{"SelfLockedIsNotFiltered", kNewFirmware, 3, 2, 1, false, kNext, {4, 5}, 0}),
    test_support::RowName);

TEST_F(OutputFormatRow, TheFilterUsesTheGenlockStateOfTheLastLoad) {
    BoxFormatAt(3);
    BoxGenlock(1, 1, false);
    Open();
    BoxGenlock(0, 0, false);
    Click(kFormatNext);
    EXPECT_EQ(Shown(kFormatValue), FormatText(11));
    Refresh();
    Click(kFormatNext);
    EXPECT_EQ(Shown(kFormatValue), FormatText(4));
}

// --- The output colour follows the class ---------------------------------------

TEST_F(OutputFormatRow, LeavingClass1PullsYuv420BackToYuv422AtOnce) {
    BoxFormatAt(32);
    trelda_sim::SetProperty(13, 0, {15, 0});
    Open();
    ASSERT_EQ(Shown(kColorValue), ColorText("YUV420"));
    Click(kFormatNext); // 32 -> 1, class 0
    EXPECT_EQ(Shown(kColorValue), ColorText("YUV422"));
    trelda_sim::FailPropertyReads(15, 0);
    page.ApplyToBox();
    EXPECT_EQ(Writes(), (std::vector<std::string>{Write(13, 0, {4}), Write(3, 0, {1}),
                                                  Write(4, 0, {15, 0})}));
}

TEST_F(OutputFormatRow, SteppingInto4096KeepsYuv420) {
    BoxFormatAt(25);
    trelda_sim::SetProperty(13, 0, {15, 0});
    Open();
    Click(kFormatPrevious); // 25 -> 24, class 2
    EXPECT_EQ(Shown(kColorValue), ColorText("YUV420"));
    Click(kFormatPrevious, 7); // 17, still class 2
    EXPECT_EQ(Shown(kColorValue), ColorText("YUV420"));
    Click(kFormatPrevious); // 16, class 0
    EXPECT_EQ(Shown(kColorValue), ColorText("YUV422"));
}

TEST_F(OutputFormatRow, Yuv420ChosenUnder3840IsPulledBackWhenTheFormatLeavesIt) {
    BoxFormatAt(26);
    Open();
    Click(kColorNext, 3); // RGB444 -> YUV444 -> YUV422 -> YUV420
    ASSERT_EQ(Shown(kColorValue), ColorText("YUV420"));
    Click(kFormatPrevious); // 25, class 1: stays
    EXPECT_EQ(Shown(kColorValue), ColorText("YUV420"));
    Click(kFormatNext, 8); // 25 -> 32 -> 1, class 0
    EXPECT_EQ(Shown(kFormatValue), FormatText(1));
    EXPECT_EQ(Shown(kColorValue), ColorText("YUV422"));
}

TEST_F(OutputFormatRow, OtherColoursStayWhenTheClassBecomes0) {
    BoxFormatAt(32);
    trelda_sim::SetProperty(13, 0, {6, 0});
    Open();
    Click(kFormatNext);
    EXPECT_EQ(Shown(kColorValue), ColorText("YUV444"));
}

} // namespace
} // namespace centre
