// The video menu page: which skinned buttons model 66 shows, where, with
// which faces, and where they lead.
#include "CVideoMenuDlg.h"
#include "FakeHost.h"
#include "VideoMenuIds.h"

#include "SkinButton.h"
#include "TreldaSim.h"

#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace centre {
namespace {

using namespace video_menu_ids;

class VideoMenuPage : public ::testing::Test {
protected:
    void SetUp() override {
        trelda_sim::Reset();
        host.box = trelda_sim::kHandle;
    }

    void Layout() { page.LayoutForModel(0x12345678u, 0xFFFFFFFFu); }

    ui::SkinButton* Button(int id) const { return page.itemAs<ui::SkinButton>(id); }

    test::FakeHost host;
    CVideoMenuDlg page{host, &host};
};

TEST_F(VideoMenuPage, ModelTolvikShowsTheFrameVideoSettingAndGenlockOnly) {
    Layout();
    EXPECT_TRUE(page.IsItemShown(kFrame));
    EXPECT_EQ(page.item(kFrame)->geometry(), QRect(45, 30, 390, 250));
    EXPECT_TRUE(page.IsItemShown(kVideoSetting));
    EXPECT_EQ(page.item(kVideoSetting)->geometry(), QRect(60, 90, 360, 50));
    EXPECT_TRUE(page.IsItemShown(kGenlock));
    EXPECT_EQ(page.item(kGenlock)->geometry(), QRect(60, 180, 360, 50));
    for (int id : {kDisplayMode, kTvWall, kPipSetting, kImageAdjust, kRoi, kTextLabels}) {
        EXPECT_FALSE(page.IsItemShown(id)) << id;
    }
}

struct FaceCase {
    int id;
    const char* text;
    const char* up;
    const char* down;
};

void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << c.id;
}

class VideoMenuFaces : public VideoMenuPage, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(VideoMenuFaces, TheButtonHasItsTextAndLoadsItsFaces) {
    Layout();
    ui::SkinButton* button = Button(GetParam().id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromLatin1(GetParam().text));
    EXPECT_EQ(button->UpFaceName(), QString::fromLatin1(GetParam().up));
    EXPECT_EQ(button->DownFaceName(), QString::fromLatin1(GetParam().down));
    EXPECT_FALSE(button->CurrentFace().isNull());
    EXPECT_EQ(button->CurrentFace().size(), QSize(360, 50));
}

INSTANTIATE_TEST_SUITE_P(
    EightButtons, VideoMenuFaces,
    ::testing::Values(
        FaceCase{kVideoSetting, "Video Setting", "VIDEO_SET_BTU_U", "VIDEO_SET_BTU_D"},
        FaceCase{kDisplayMode, "Display Mode", "DISPLAY_SET_BTU_U", "DISPLAY_SET_BTU_D"},
        FaceCase{kTvWall, "TV WALL", "TVWALL_SET_BTU_U", "TVWALL_SET_BTU_D"},
        FaceCase{kPipSetting, "PIP Setting", "PIP_SETTING_U", "PIP_SETTING_D"},
        FaceCase{kGenlock, "Genlock", "GENLOCK_U", "GENLOCK_D"},
        FaceCase{kImageAdjust, "Image Adjsut", "IMAGEADJUST_U", "IMAGEADJUST_D"},
        FaceCase{kRoi, "ROI", "ROI_D", "ROI_U"},
        FaceCase{kTextLabels, "Text Labels", "TEXT_LABELS_U", "TEXT_LABELS_D"}),
    [](const auto& info) { return std::to_string(info.param.id); });

TEST_F(VideoMenuPage, VideoSettingAndGenlockLeadToTheirPages) {
    Layout();
    page.show();
    QTest::mouseClick(Button(kVideoSetting), Qt::LeftButton);
    QTest::mouseClick(Button(kGenlock), Qt::LeftButton);
    EXPECT_EQ(host.entries, (std::vector<std::string>{"video setting", "genlock"}));
}

TEST_F(VideoMenuPage, ThePageTalksToNoBox) {
    trelda_sim::ClearCallLog();
    Layout();
    page.show();
    QTest::mouseClick(Button(kVideoSetting), Qt::LeftButton);
    EXPECT_TRUE(trelda_sim::CallLog().empty());
}

TEST_F(VideoMenuPage, WithoutABoxOnlyVideoSettingTvWallAndPipSettingStayAtTheirTemplatePlaces) {
    const QRect videoSetting = page.item(kVideoSetting)->geometry();
    const QRect tvWall = page.item(kTvWall)->geometry();
    const QRect pipSetting = page.item(kPipSetting)->geometry();
    host.model = 255;
    Layout();
    std::vector<int> shown;
    for (int id : {kVideoSetting, kDisplayMode, kTvWall, kPipSetting, kGenlock, kImageAdjust, kRoi,
                   kTextLabels}) {
        if (page.IsItemShown(id)) {
            shown.push_back(id);
        }
    }
    EXPECT_EQ(shown, (std::vector<int>{kVideoSetting, kTvWall, kPipSetting}));
    EXPECT_EQ(page.item(kVideoSetting)->geometry(), videoSetting);
    EXPECT_EQ(page.item(kTvWall)->geometry(), tvWall);
    EXPECT_EQ(page.item(kPipSetting)->geometry(), pipSetting);
}

} // namespace
} // namespace centre
