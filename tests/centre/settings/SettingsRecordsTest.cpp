// The pages' value records without a page: what a load asks of the box and
// keeps, what an apply writes and in which order, and the step rules.

#include "AudioSettings.h"
#include "BoxAccess.h"
#include "CaseNames.h"
#include "PictureSettings.h"
#include "SdkCalls.h"
#include "SystemSettings.h"

#include "TreldaSim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace centre {
namespace {

using test::PropertyReads;
using test::Read;
using test::Write;
using test::Writes;
using test_support::PrintTo;

class SettingsRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        trelda_sim::Reset();
        m_handle = TRELDA_OPEN(box::kOpenArgument);
        ASSERT_NE(m_handle, box::kNoBox);
        trelda_sim::ClearCallLog();
    }

    box::BoxHandle m_handle = box::kNoBox;
};

TEST_F(SettingsRecordsTest, AudioLoadReadsFourPropertiesAndApplyWritesThreeInPageOrder) {
    trelda_sim::SetProperty(3, 0, {2, 0});
    trelda_sim::SetProperty(10, 0, {1, 0});
    trelda_sim::SetProperty(9, 0, {3, 0});
    trelda_sim::SetProperty(32, 0, {1, 0});
    BoxAccess box(m_handle);
    AudioSettings audio;

    audio.Load(box);
    EXPECT_EQ(PropertyReads(),
              (std::vector<std::string>{Read(3, 2), Read(10, 2), Read(9, 2), Read(32, 2)}));
    EXPECT_EQ(audio.Values(),
              (AudioValues{.mute = 1, .levelStandard = 1, .source = 3, .inputKind = 2}));

    trelda_sim::ClearCallLog();
    audio.Apply(box);
    EXPECT_EQ(Writes(),
              (std::vector<std::string>{Write(10, 0, {1}), Write(9, 0, {3}), Write(32, 0, {1})}));
}

TEST_F(SettingsRecordsTest, AudioReadThatFailsKeepsTheValueItWas) {
    trelda_sim::SetProperty(10, 0, {1, 0});
    BoxAccess box(m_handle);
    AudioSettings audio;
    audio.Load(box);
    ASSERT_EQ(audio.Values().mute, 1);

    trelda_sim::SetProperty(10, 0, {0, 0});
    trelda_sim::FailPropertyReads(10, 0);
    audio.Load(box);
    EXPECT_EQ(audio.Values().mute, 1);
}

// ">>" on the audio source from each source, with and without HDMI among
// the sources the input kind allows.
struct SourceStep {
    const char* name;
    std::uint8_t inputKind;
    std::uint8_t from;
    std::uint8_t to;
};

class AudioSourceStepTest : public SettingsRecordsTest,
                            public ::testing::WithParamInterface<SourceStep> {};

TEST_P(AudioSourceStepTest, StepsToTheNextSelectableSource) {
    const SourceStep& step = GetParam();
    trelda_sim::SetProperty(3, 0, {step.inputKind, 0});
    trelda_sim::SetProperty(9, 0, {step.from, 0});
    BoxAccess box(m_handle);
    AudioSettings audio;
    audio.Load(box);

    audio.StepSource();
    EXPECT_EQ(audio.Values().source, step.to);
    EXPECT_TRUE(Writes().empty()) << "stepping changes only the record";
}

INSTANTIATE_TEST_SUITE_P(Sources, AudioSourceStepTest,
                         ::testing::Values(SourceStep{"HdmiAfterOne", 0, 1, 2},
                                           SourceStep{"WrapsAfterLast", 0, 3, 0},
                                           SourceStep{"MixAudioWraps", 0, 4, 0},
                                           SourceStep{"HdmiSkipped", 2, 1, 3},
                                           SourceStep{"WrapsWithoutHdmi", 2, 3, 0}),
                         test_support::RowName);

TEST_F(SettingsRecordsTest, SystemApplyWritesNothingBeforeTheFirstLoad) {
    BoxAccess box(m_handle);
    SystemSettings system;
    system.StepNoSignal();
    system.Apply(box);
    EXPECT_TRUE(Writes().empty());

    trelda_sim::SetProperty(51, 0, {2, 0});
    trelda_sim::SetProperty(21, 0, {1, 0});
    const SystemLoad load = system.Load(box);
    EXPECT_TRUE(load.noSignal && load.osdHide);
    EXPECT_EQ(PropertyReads(), (std::vector<std::string>{Read(51, 2), Read(21, 2)}));

    system.StepNoSignal();
    system.Apply(box);
    EXPECT_EQ(Writes(), (std::vector<std::string>{Write(21, 0, {1}), Write(51, 0, {0})}));
}

TEST_F(SettingsRecordsTest, SystemLoadSaysWhichReadsAnsweredAndClearsTheLock) {
    trelda_sim::FailPropertyReads(51, 0);
    BoxAccess box(m_handle);
    SystemSettings system;
    system.StepLock();
    const SystemLoad load = system.Load(box);
    EXPECT_FALSE(load.noSignal);
    EXPECT_TRUE(load.osdHide);
    EXPECT_EQ(system.Values().lock, 0);
}

TEST_F(SettingsRecordsTest, HardwareResetIsCommandOneOnPropertyOne) {
    BoxAccess box(m_handle);
    SystemSettings::HardwareReset(box);
    EXPECT_EQ(Writes(), (std::vector<std::string>{Write(1, 0, {1})}));
}

TEST_F(SettingsRecordsTest, PictureKeepsItsValuesWhenTheBoxDoesNotAnswer) {
    trelda_sim::SetProcAmp(
        {.brightness = 10, .contrast = 20, .hue = 30, .saturation = 40, .sharpness = 5});
    BoxAccess box(m_handle);
    PictureSettings picture;
    ASSERT_TRUE(picture.Load(box));
    EXPECT_EQ(picture.Values(), (PictureSettings::Picture{10, 20, 30, 40, 5}));

    trelda_sim::SetProcAmp({});
    trelda_sim::FailNextReads(1);
    EXPECT_FALSE(picture.Load(box));
    EXPECT_EQ(picture.Values(), (PictureSettings::Picture{10, 20, 30, 40, 5}));
}

} // namespace
} // namespace centre
