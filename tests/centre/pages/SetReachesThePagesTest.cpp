// What `tessivar set` takes where the pages' own presses reach it, in one
// command, checked against a user clicking the same pages in a window: a
// value the row holds though its buttons never land on it, pages applied in
// the order their keys are named with each page loaded again after an Apply
// whose writes it reads, a colour reached by a detour over the format, and
// the genlock page's Apply taking a delay together with a new mode. The same
// SDK writes go out, in the same order with the same bytes, and the box ends
// in the same state, its whole state file, either way.

#include "AudioIds.h"
#include "BoxSession.h"
#include "GenlockIds.h"
#include "PagesOnAHost.h"
#include "SdkCalls.h"
#include "SettingIds.h"
#include "VideoSettingIds.h"

#include "TreldaSim.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace centre {
namespace {

constexpr std::uint32_t kNoPort = 0xFFFFFFFFu;

struct ReachCase {
    const char* name;
    std::function<void()> box; // the box before the change
    std::vector<settings::Assignment> set;
    std::function<void(test::PagesOnAHost&)> onThePages;
};

class SetReachesThePages : public ::testing::TestWithParam<ReachCase> {};

TEST_P(SetReachesThePages, WithTheSameEndState) {
    trelda_sim::Reset();
    GetParam().box();
    std::vector<std::string> writesBySet;
    {
        settings::OpenResult opened = settings::BoxSession::Open();
        ASSERT_TRUE(opened.session);
        trelda_sim::ClearCallLog();
        const settings::ApplyOutcome outcome = opened.session->Apply(GetParam().set);
        for (const settings::Problem& problem : outcome.problems) {
            ADD_FAILURE() << problem.message.toStdString();
        }
        ASSERT_TRUE(outcome.Done());
        writesBySet = test::Writes();
    }
    const std::string bySet = test::EndState();

    trelda_sim::Reset();
    GetParam().box();
    {
        test::PagesOnAHost window;
        trelda_sim::ClearCallLog();
        GetParam().onThePages(window);
    }
    EXPECT_EQ(test::Writes(), writesBySet) << "on the pages";
    EXPECT_EQ(test::EndState(), bySet) << "on the pages";
    EXPECT_FALSE(writesBySet.empty()) << "nothing written: the case proves nothing";
}

INSTANTIATE_TEST_SUITE_P(
    , SetReachesThePages,
    ::testing::Values(
        // Held under the DIP switches, whose mode button is disabled:
        // Apply writes it back (the mode changed since the page's last
        // Apply, so the delays wait).
        ReachCase{"SelfInHeld",
                  [] {
                      trelda_sim::SetProperty(26, 0, {2, 10, 0, 0});
                      trelda_sim::SetProperty(38, 0, {1, 0});
                  },
                  {{"genlock.mode", "Self-In"}},
                  [](test::PagesOnAHost& w) {
                      w.genlock.LoadFromBox();
                      w.genlock.ApplyToBox();
                  }},
        ReachCase{"MixAudioHeld",
                  [] { trelda_sim::SetProperty(9, 0, {4, 0}); },
                  {{"audio.source", "Mix Audio"}, {"audio.mute", "ON"}},
                  [](test::PagesOnAHost& w) {
                      w.audio.LoadFromBox(kNoPort);
                      w.Click(w.audio, audio_ids::kMuteNext);
                      w.audio.ApplyToBox();
                  }},
        // A code no text names: the page keeps its text and writes it back.
        ReachCase{"OsdHideCodeHeld",
                  [] { trelda_sim::SetProperty(21, 0, {7, 0}); },
                  {{"system.osd-hide", "7"}, {"system.no-signal", "Blue Screen"}},
                  [](test::PagesOnAHost& w) {
                      w.setting.LoadFromBox(kNoPort);
                      w.Click(w.setting, setting_ids::kNoSignalNext);
                      w.setting.ApplyToBox();
                  }},
        // The audio page, entered after the video page's Apply, finds the
        // HDMI input and offers "HDMI".
        ReachCase{"AudioLoadedAgainAfterTheVideoPage",
                  [] { trelda_sim::SetProperty(3, 0, {2, 0}); },
                  {{"video.input-source", "HDMI"}, {"audio.source", "HDMI"}},
                  [](test::PagesOnAHost& w) {
                      w.video.LoadFromBox(kNoPort);
                      w.Click(w.video, video_setting_ids::kInputNext);
                      w.video.ApplyToBox();
                      w.audio.LayoutForModel();
                      w.audio.LoadFromBox(kNoPort);
                      w.Click(w.audio, audio_ids::kSourceNext, 2);
                      w.audio.ApplyToBox();
                  }},
        // Named first, the audio page goes first: "HDMI" while the input is
        // still HDMI, then VGA.
        ReachCase{"AudioFirstWhenNamedFirst",
                  [] {},
                  {{"audio.source", "HDMI"}, {"video.input-source", "VGA"}},
                  [](test::PagesOnAHost& w) {
                      w.audio.LoadFromBox(kNoPort);
                      w.Click(w.audio, audio_ids::kSourceNext, 2);
                      w.audio.ApplyToBox();
                      w.video.LoadFromBox(kNoPort);
                      w.Click(w.video, video_setting_ids::kInputNext, 2);
                      w.video.ApplyToBox();
                  }},
        // "YUV420" beside a 4096x2160 format: the format stepped into
        // 3840x2160, the colour chosen, the format stepped back.
        ReachCase{"Yuv420ByADetourOverTheFormat",
                  [] { trelda_sim::SetProperty(4, 0, {16, 2}); },
                  {{"video.output-color", "YUV420"}},
                  [](test::PagesOnAHost& w) {
                      w.video.LoadFromBox(kNoPort);
                      w.Click(w.video, video_setting_ids::kFormatNext, 7);
                      w.Click(w.video, video_setting_ids::kColorNext, 3);
                      w.Click(w.video, video_setting_ids::kFormatPrevious, 7);
                      w.video.ApplyToBox();
                  }},
        // The same Apply commits the mode and the delay typed, with the
        // limits of the page as loaded (Ref-In).
        ReachCase{"FreeRunWithADelay",
                  [] { trelda_sim::SetProperty(26, 0, {1, 10, 0, 0}); },
                  {{"genlock.mode", "Free-Run"}, {"genlock.vertical-delay", "300"}},
                  [](test::PagesOnAHost& w) {
                      w.genlock.LoadFromBox();
                      w.Click(w.genlock, genlock_ids::kModeNext);
                      w.genlock.SetItemText(genlock_ids::kVerticalEdit, "300");
                      w.genlock.ApplyToBox();
                  }},
        // Genlock named first: Free-Run applied, then the video page, loaded
        // again, steps without the reference filter to 29.97p.
        ReachCase{"GenlockFirstLiftsTheReferenceFilter",
                  [] { trelda_sim::SetProperty(26, 0, {1, 10, 0, 0}); },
                  {{"genlock.mode", "Free-Run"}, {"video.output-format", "5"}},
                  [](test::PagesOnAHost& w) {
                      w.genlock.LoadFromBox();
                      w.Click(w.genlock, genlock_ids::kModeNext);
                      w.genlock.ApplyToBox();
                      w.video.LoadFromBox(kNoPort);
                      w.Click(w.video, video_setting_ids::kFormatNext, 3);
                      w.video.ApplyToBox();
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace centre
