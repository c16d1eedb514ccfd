// The three fronts on one model of the box: the same changes made with
// `tessivar set` (a session per command), through the agent (one long-lived
// box, one set message per key) and on the pages in a window (stepping the
// rows and pressing Apply) leave the box in the same end state, its whole
// state file.

#include "AudioIds.h"
#include "BoxSession.h"
#include "CaseNames.h"
#include "GenlockIds.h"
#include "PagesOnAHost.h"
#include "SdkCalls.h"
#include "VideoSettingIds.h"

#include "SettingsBox.h"
#include "TreldaSim.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace centre {
namespace {

constexpr std::uint32_t kNoPort = 0xFFFFFFFFu;

using Changes = std::vector<settings::Assignment>;

struct AgreeCase {
    const char* name;
    std::function<void()> box;     // the box before the changes
    std::vector<Changes> commands; // one `tessivar set` each
    std::function<void(test::PagesOnAHost&)> onThePages;
};

class FrontsAgree : public ::testing::TestWithParam<AgreeCase> {
protected:
    void StartBox() {
        trelda_sim::Reset();
        GetParam().box();
    }
};

TEST_P(FrontsAgree, OnTheBoxsEndState) {
    StartBox();
    for (const Changes& command : GetParam().commands) {
        settings::OpenResult opened = settings::BoxSession::Open();
        ASSERT_TRUE(opened.session);
        ASSERT_TRUE(opened.session->Apply(command).Done());
    }
    const std::string bySet = test::EndState();

    StartBox();
    {
        agent::SettingsBox box;
        ASSERT_TRUE(box.Poll());
        // Each command's values at once, as command/set takes them.
        for (const Changes& command : GetParam().commands) {
            std::vector<std::pair<std::string, std::string>> values;
            for (const settings::Assignment& change : command) {
                values.emplace_back(change.key, change.value.toStdString());
            }
            const agent::SetOutcome outcome = box.SetValues(values);
            EXPECT_TRUE(outcome.written && outcome.refused.empty() && outcome.boxError.empty())
                << (outcome.refused.empty() ? outcome.boxError : outcome.refused.front().text);
        }
    }
    EXPECT_EQ(test::EndState(), bySet) << "through the agent";

    StartBox();
    {
        test::PagesOnAHost window;
        GetParam().onThePages(window);
    }
    EXPECT_EQ(test::EndState(), bySet) << "on the pages";
}

void Genlocked(std::uint8_t referenceCode, std::uint8_t outputCode) {
    trelda_sim::SetProperty(26, 0, {1, referenceCode, 0, 0});
    trelda_sim::SetProperty(4, 0, {outputCode, 0});
}

INSTANTIATE_TEST_SUITE_P(
    , FrontsAgree,
    ::testing::Values(
        // "YUV420" stays when the class becomes 2 (3840x2160 to 4096x2160).
        AgreeCase{"Yuv420StaysInto4096",
                  [] {
                      trelda_sim::SetProperty(4, 0, {15, 1});
                      trelda_sim::SetProperty(13, 0, {15, 0});
                  },
                  {{{"video.output-format", "24"}}},
                  [](test::PagesOnAHost& w) {
                      w.video.LoadFromBox(kNoPort);
                      w.Click(w.video, video_setting_ids::kFormatPrevious);
                      w.video.ApplyToBox();
                  }},
        // Chosen with a 3840x2160 format, then carried into 4096x2160.
        AgreeCase{"Yuv420WithA4096Format",
                  [] {
                      trelda_sim::SetProperty(4, 0, {15, 1});
                  },
                  {{{"video.output-color", "YUV420"}, {"video.output-format", "17"}}},
                  [](test::PagesOnAHost& w) {
                      w.video.LoadFromBox(kNoPort);
                      w.Click(w.video, video_setting_ids::kColorNext, 3);
                      w.Click(w.video, video_setting_ids::kFormatPrevious, 8);
                      w.video.ApplyToBox();
                  }},
        // Into 1080 lines "YUV420" falls back to "YUV422".
        AgreeCase{"Yuv420FallsBackInto1080",
                  [] {
                      trelda_sim::SetProperty(4, 0, {15, 1});
                      trelda_sim::SetProperty(13, 0, {15, 0});
                  },
                  {{{"video.output-format", "1"}}},
                  [](test::PagesOnAHost& w) {
                      w.video.LoadFromBox(kNoPort);
                      w.Click(w.video, video_setting_ids::kFormatNext, 8);
                      w.video.ApplyToBox();
                  }},
        // The genlock page entered after the video page's Apply: the delay
        // is within the new format's limits (reference 7, 59.94 Hz).
        AgreeCase{"DelayWithTheNewFormat",
                  [] { Genlocked(7, 15); },
                  {{{"video.output-format", "10"}, {"genlock.horizontal-delay", "1000"}}},
                  [](test::PagesOnAHost& w) {
                      w.video.LoadFromBox(kNoPort);
                      w.Click(w.video, video_setting_ids::kFormatNext, 2);
                      w.video.ApplyToBox();
                      w.genlock.LoadFromBox();
                      w.genlock.SetItemText(genlock_ids::kHorizontalEdit, "1000");
                      w.genlock.ApplyToBox();
                      w.genlock.LoadFromBox();
                      w.genlock.SetItemText(genlock_ids::kHorizontalEdit, "1000");
                      w.genlock.ApplyToBox();
                  }},
        // A mode, then a delay in a second command.
        AgreeCase{"ModeThenDelay",
                  [] {
                      trelda_sim::SetProperty(26, 0, {0, 7, 0, 0});
                  },
                  {{{"genlock.mode", "Ref-In"}}, {{"genlock.vertical-delay", "100"}}},
                  [](test::PagesOnAHost& w) {
                      w.genlock.LoadFromBox();
                      w.Click(w.genlock, genlock_ids::kModeNext);
                      w.genlock.ApplyToBox();
                      w.genlock.LoadFromBox();
                      w.genlock.SetItemText(genlock_ids::kVerticalEdit, "100");
                      w.genlock.ApplyToBox();
                  }},
        // "HDMI" held while the input leaves it out of the steps.
        AgreeCase{"AudioSourceHeld",
                  [] {
                      trelda_sim::SetProperty(3, 0, {2, 0});
                      trelda_sim::SetProperty(9, 0, {2, 0});
                  },
                  {{{"audio.source", "HDMI"}, {"audio.mute", "ON"}}},
                  [](test::PagesOnAHost& w) {
                      w.audio.LoadFromBox(kNoPort);
                      w.Click(w.audio, audio_ids::kMuteNext);
                      w.audio.ApplyToBox();
                  }}),
    test_support::RowName);

} // namespace
} // namespace centre
