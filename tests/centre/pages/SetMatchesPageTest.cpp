// `tessivar set` (BoxSession::Apply) against the page: the same change made
// by stepping the page's rows and pressing Apply sends the same SDK writes,
// in the same order, with the same bytes.

#include "AudioIds.h"
#include "BoxSession.h"
#include "CProcAmpDlg.h"
#include "CaseNames.h"
#include "GenlockIds.h"
#include "PagesOnAHost.h"
#include "SdkCalls.h"
#include "ProcAmpIds.h"
#include "SettingIds.h"
#include "VideoSettingIds.h"

#include "TreldaSdk.h"
#include "TreldaSim.h"

#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace centre {
namespace {

constexpr std::uint32_t kNoPort = 0xFFFFFFFFu;

using Window = test::PagesOnAHost;

struct MatchCase {
    const char* name;
    std::vector<settings::Assignment> assignments;
    std::function<void(Window&)> onThePage; // show, step, Apply
    std::function<void()> box = [] {};      // the box before either
};

class SetMatchesPage : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SetMatchesPage, WithTheSameWrites) {
    trelda_sim::Reset();
    GetParam().box();
    settings::OpenResult opened = settings::BoxSession::Open();
    ASSERT_TRUE(opened.session);
    trelda_sim::ClearCallLog();
    const settings::ApplyOutcome outcome = opened.session->Apply(GetParam().assignments);
    ASSERT_TRUE(outcome.Done());
    const std::vector<std::string> bySet = test::Writes();

    trelda_sim::Reset();
    GetParam().box();
    Window window;
    trelda_sim::ClearCallLog();
    GetParam().onThePage(window);
    EXPECT_EQ(bySet, test::Writes());
    EXPECT_FALSE(bySet.empty());
}

INSTANTIATE_TEST_SUITE_P(
    , SetMatchesPage,
    ::testing::Values(MatchCase{"AudioMute",
                                {{"audio.mute", "ON"}},
                                [](Window& w) {
                                    w.audio.LoadFromBox(kNoPort);
                                    w.Click(w.audio, audio_ids::kMuteNext);
                                    w.audio.ApplyToBox();
                                }},
                      MatchCase{"AudioSourceAndLevel",
                                {{"audio.source", "L/R Audio"}, {"audio.level-standard", "1"}},
                                [](Window& w) {
                                    w.audio.LoadFromBox(kNoPort);
                                    w.Click(w.audio, audio_ids::kSourceNext, 3);
                                    w.Click(w.audio, audio_ids::kLevelNext);
                                    w.audio.ApplyToBox();
                                }},
                      MatchCase{"NoSignal",
                                {{"system.no-signal", "disable output"}},
                                [](Window& w) {
                                    w.setting.LoadFromBox(kNoPort);
                                    w.Click(w.setting, setting_ids::kNoSignalNext, 2);
                                    w.setting.ApplyToBox();
                                }},
                      MatchCase{"InputSource",
                                {{"video.input-source", "VGA"}},
                                [](Window& w) {
                                    w.video.LoadFromBox(kNoPort);
                                    w.Click(w.video, video_setting_ids::kInputNext, 2);
                                    w.video.ApplyToBox();
                                }},
                      MatchCase{"OutputFormat",
                                {{"video.output-format", "1920x1080 50.00p"}},
                                [](Window& w) {
                                    w.video.LoadFromBox(kNoPort);
                                    w.Click(w.video, video_setting_ids::kFormatNext);
                                    w.video.ApplyToBox();
                                }},
                      MatchCase{"AspectRatioOnSubPage1",
                                {{"video.aspect-ratio", "14 : 9"}},
                                [](Window& w) {
                                    w.host.subPage = 1;
                                    w.video.ShowSubPage(1);
                                    w.video.LoadFromBox(kNoPort);
                                    w.Click(w.video, video_setting_ids::kAspectNext, 4);
                                    w.video.ApplyToBox();
                                }},
                      // The termination row is hidden: Apply writes it back as read.
                      MatchCase{"GenlockModeFreeRunning",
                                {{"genlock.mode", "Ref-In"}},
                                [](Window& w) {
                                    w.genlock.LoadFromBox();
                                    w.Click(w.genlock, genlock_ids::kModeNext);
                                    w.genlock.ApplyToBox();
                                }},
                      // Genlocked: Apply sends the mode first, Refresh and a second Apply
                      // with the delay typed again commit it.
                      MatchCase{"GenlockDelayEndsCommitted",
                                {{"genlock.vertical-delay", "100"}},
                                [](Window& w) {
                                    w.genlock.LoadFromBox();
                                    w.genlock.SetItemText(genlock_ids::kVerticalEdit, "100");
                                    w.genlock.ApplyToBox();
                                    w.genlock.LoadFromBox();
                                    w.genlock.SetItemText(genlock_ids::kVerticalEdit, "100");
                                    w.genlock.ApplyToBox();
                                },
                                [] {
                                    trelda_sim::SetProperty(26, 0, {1, 10, 0, 0});
                                    trelda_sim::SetProperty(4, 0, {15, 0});
                                }},
                      MatchCase{
                          "ProcAmpSlider",
                          {{"picture.brightness", "90"}},
                          [](Window& w) {
                              std::array<std::uint8_t, 10> record{128, 128, 128, 128, 0};
                              TRELDA_GET_MORVIBOX_PROC_AMP(w.host.box, &record[0], &record[1],
                                                           &record[2], &record[3], &record[4]);
                              CProcAmpDlg page(w.host, &w.host);
                              page.LayoutForModel(w.host.box, kNoPort, record.data());
                              page.itemAs<QSlider>(proc_amp_ids::kBrightnessSlider)->setValue(90);
                          }}),
    test_support::RowName);

} // namespace
} // namespace centre
