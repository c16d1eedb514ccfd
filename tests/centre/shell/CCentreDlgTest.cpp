// The main window as the user and the box see it: which buttons and pages
// show where, and which SDK calls the connection poll makes. Poll ticks are
// timer events sent straight to the window, so no test waits for the clock.

#include "CCentreDlg.h"
#include "AudioIds.h"
#include "CaseNames.h"
#include "CentreDlgIds.h"
#include "SettingIds.h"
#include "SkinButton.h"
#include "TempFolder.h"
#include "TreldaSim.h"
#include "VideoMenuIds.h"
#include "VideoSettingIds.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace centre {
namespace {

using namespace ids;

constexpr int kColumnButtons[] = {kInformation, kVideo, kAudio,   kProcAmp, kSetting,
                                  kReturn,      kApply, kDefault, kPageUp,  kRefresh,
                                  kConfig,      k1X1,   k2X2,     k3X3,     k4X4};
constexpr int kPageNumbers[] = {0, 1, 2, 3, 4, 7, 9, 13};

class CentreDlgTest : public ::testing::Test {
protected:
    void SetUp() override { trelda_sim::Reset(); }

    void Open() {
        dlg = std::make_unique<CCentreDlg>();
        dlg->show();
        trelda_sim::ClearCallLog();
    }

    // One timer message, with an identifier the window never set.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            QTimerEvent event(4711);
            QCoreApplication::sendEvent(dlg.get(), &event);
        }
    }

    void Click(int id) {
        QWidget* button = dlg->item(id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(dlg->IsItemShown(id)) << "button " << id << " is not on show";
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A control of the page on show, by its id in the page's dialog.
    void ClickOnPage(int page, int id) {
        QWidget* control = Page(page)->findChild<QWidget*>(QString::number(id));
        ASSERT_NE(control, nullptr);
        ASSERT_FALSE(control->isHidden()) << "control " << id << " of page " << page;
        QTest::mouseClick(control, Qt::LeftButton);
    }

    QWidget* Page(int number) const {
        return dlg->findChild<QWidget*>(QStringLiteral("page%1").arg(number));
    }

    // The page numbers on show.
    std::vector<int> ShownPages() const {
        std::vector<int> shown;
        for (int n : kPageNumbers) {
            if (!Page(n)->isHidden()) {
                shown.push_back(n);
            }
        }
        return shown;
    }

    // The column buttons on show with their places.
    std::map<int, QRect> ShownButtons() const {
        std::map<int, QRect> shown;
        for (int id : kColumnButtons) {
            if (dlg->IsItemShown(id)) {
                shown[id] = dlg->item(id)->geometry();
            }
        }
        return shown;
    }

    QString LogoFace() const { return dlg->itemAs<ui::SkinButton>(kLogo)->UpFaceName(); }

    bool ShowsNoBoxPicture() const {
        return LogoFace() == "NULL_BOX" && dlg->item(kLogo)->geometry() == QRect(0, 0, 600, 375) &&
               ShownPages().empty() && ShownButtons().empty();
    }

    bool ShowsInformationPage() const {
        return LogoFace() == "PIC_66" && dlg->item(kLogo)->geometry() == QRect(0, 0, 600, 65) &&
               ShownPages() == std::vector<int>{0} && dlg->IsItemShown(kInformation) &&
               dlg->IsItemShown(kSetting) && !dlg->IsItemShown(kReturn);
    }

    static std::vector<std::string> Operations() {
        std::vector<std::string> names;
        for (const std::string& line : trelda_sim::CallLog()) {
            names.push_back(line.substr(0, line.find(' ')));
        }
        return names;
    }

    static int Count(const std::string& operation) {
        const auto ops = Operations();
        return static_cast<int>(std::count(ops.begin(), ops.end(), operation));
    }

    std::unique_ptr<CCentreDlg> dlg;
};

QRect Slot(int y, int height = 40) {
    return QRect(0, y, 110, height);
}

// --- identification gate ---------------------------------------------------

TEST_F(CentreDlgTest, StartsOnTheInformationPageWithAModel66Box) {
    Open();
    EXPECT_TRUE(ShowsInformationPage());
    EXPECT_EQ(dlg->windowTitle(), "Orvane Tolvik Center ( 1.0.5.8 )");
    EXPECT_EQ(dlg->size(), QSize(600, 375));
    const std::map<int, QRect> expected = {{kInformation, Slot(65)}, {kVideo, Slot(105)},
                                           {kAudio, Slot(145)},      {kProcAmp, Slot(185)},
                                           {kSetting, Slot(225)},    {kRefresh, Slot(340, 45)}};
    EXPECT_EQ(ShownButtons(), expected);
    EXPECT_EQ(Page(0)->geometry(), QRect(110, 65, 540, 335));
}

struct GateCase {
    const char* name;
    bool attached;
    std::uint8_t model;
    bool failIdentification;
};

class IdentificationGate : public CentreDlgTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(IdentificationGate, ShowsOnlyTheNoBoxPicture) {
    const GateCase& c = GetParam();
    trelda_sim::SetAttached(c.attached);
    trelda_sim::SetIdentity({c.model, 0, 0, 0, 0});
    trelda_sim::FailPropertyReads(254, 0, c.failIdentification);
    Open();
    EXPECT_TRUE(ShowsNoBoxPicture());
    EXPECT_EQ(dlg->Model(), 255);
}

INSTANTIATE_TEST_SUITE_P(, IdentificationGate,
                         ::testing::Values(GateCase{"NoBox", false, 66, false},
                                           GateCase{"OtherModel", true, 67, false},
                                           GateCase{"NoModelByte", true, 255, false},
                                           GateCase{"FailedRead", true, 66, true}),
                         test_support::RowName);

// --- connection poll -------------------------------------------------------

TEST_F(CentreDlgTest, PollOnlyOpensWhileTheBoxStays) {
    Open();
    Tick(4);
    EXPECT_EQ(Operations(), std::vector<std::string>(4, "TRELDA_OPEN"));
    EXPECT_EQ(trelda_sim::CallLog().front(), "TRELDA_OPEN arg=2 -> 0x00000001");
}

TEST_F(CentreDlgTest, SwappedModel66BoxIsNotIdentifiedAgain) {
    Open();
    trelda_sim::SetIdentity({66, 2, 1, 1, 1});
    Tick(3);
    EXPECT_EQ(Count("TRELDA_GET_MORVIBOX_PROPERTY"), 0);
    EXPECT_EQ(dlg->Edition(), 0);
}

struct SkipCase {
    const char* name;
    int page; // where the button is pressed: 0, 2 (audio) or 9 (genlock)
    int button;
    int skipped;
};

class PollSkip : public CentreDlgTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(PollSkip, TicksAreSkippedAfterTheCommand) {
    const SkipCase& c = GetParam();
    Open();
    if (c.page == 2) {
        Click(kAudio);
    } else if (c.page == 9) {
        Click(kVideo);
        ClickOnPage(1, video_menu_ids::kGenlock);
    }
    Click(c.button);
    trelda_sim::ClearCallLog();
    for (int i = 0; i < c.skipped; ++i) {
        Tick();
        EXPECT_EQ(Count("TRELDA_OPEN"), 0) << "tick " << i + 1;
    }
    Tick();
    EXPECT_EQ(Count("TRELDA_OPEN"), 1);
}

INSTANTIATE_TEST_SUITE_P(, PollSkip,
                         ::testing::Values(SkipCase{"Apply", 2, kApply, 5},
                                           SkipCase{"Default", 9, kDefault, 2},
                                           SkipCase{"Refresh", 0, kRefresh, 2},
                                           SkipCase{"Logo", 0, kLogo, 2}),
                         test_support::RowName);

TEST_F(CentreDlgTest, BoxRemovedWhileAPageIsShownFallsBackToTheNoBoxPicture) {
    Open();
    Click(kAudio);
    trelda_sim::SetAttached(false);
    Tick();
    EXPECT_TRUE(ShowsNoBoxPicture());
}

TEST_F(CentreDlgTest, BoxPluggedInAgainLandsOnTheInformationPage) {
    trelda_sim::SetAttached(false);
    Open();
    Tick();
    EXPECT_TRUE(ShowsNoBoxPicture());
    trelda_sim::SetAttached(true);
    Tick();
    EXPECT_TRUE(ShowsInformationPage());
    EXPECT_EQ(dlg->Model(), 66);
}

// The simulated box in a state file, as a running program sees it: editing
// the file unplugs and plugs the box without a restart.
TEST_F(CentreDlgTest, StateFileEditsUnplugAndPlugTheBoxAtTheNextTick) {
    const test_support::TempFolder folder;
    const std::filesystem::path file = folder / "box.ini";
    // Removed first, so each edit is a new file that the box notices even
    // within one tick of the file system's clock.
    const auto writeAttached = [&](int attached) {
        std::filesystem::remove(file);
        test_support::WriteBytes(file, "[box]\nattached=" + std::to_string(attached) + "\n");
    };
    writeAttached(1);
    ASSERT_TRUE(trelda_sim::UseStateFile(file));
    Open();
    ASSERT_TRUE(ShowsInformationPage());

    writeAttached(0);
    Tick();
    EXPECT_TRUE(ShowsNoBoxPicture());

    writeAttached(1);
    Tick();
    EXPECT_TRUE(ShowsInformationPage());
}

TEST_F(CentreDlgTest, ForcedReconnectDropsTheBoxForOneTickThenIdentifiesIt) {
    Open();
    Click(kSetting);
    dlg->HoldPoll(3);
    dlg->ForceReconnect();
    trelda_sim::ClearCallLog();

    Tick();
    EXPECT_TRUE(ShowsNoBoxPicture());
    const auto firstTick = trelda_sim::CallLog();
    ASSERT_FALSE(firstTick.empty());
    EXPECT_EQ(firstTick.front(), "TRELDA_OPEN arg=2 -> 0x00000001");
    EXPECT_EQ(
        std::count_if(firstTick.begin(), firstTick.end(),
                      [](const std::string& l) { return l.find("id=254") != std::string::npos; }),
        0);

    trelda_sim::ClearCallLog();
    Tick();
    EXPECT_TRUE(ShowsInformationPage());
    const auto secondTick = trelda_sim::CallLog();
    ASSERT_GE(secondTick.size(), 2u);
    EXPECT_EQ(
        secondTick[1].rfind("TRELDA_GET_MORVIBOX_PROPERTY h=0x00000001 id=254 index=0 len=20", 0),
        0u);
}

TEST_F(CentreDlgTest, HardwareResetBringsTheInformationPageBackTwoTicksLater) {
    Open();
    Click(kSetting);
    ClickOnPage(4, setting_ids::kHardwareReset);
    const auto log = trelda_sim::CallLog();
    EXPECT_NE(std::ranges::find(
                  log, "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=1 index=0 len=1 data=01 -> 1"),
              log.end());
    Tick();
    EXPECT_TRUE(ShowsNoBoxPicture());
    Tick();
    EXPECT_TRUE(ShowsInformationPage());
}

TEST_F(CentreDlgTest, ApplyWritesWhatThePageShowsAndRefreshReadsItBack) {
    Open();
    Click(kAudio);
    ClickOnPage(2, audio_ids::kMuteNext);
    Click(kApply);
    EXPECT_EQ(trelda_sim::Property(10, 0)->at(0), 1);
    Click(kReturn);
    Click(kAudio);
    const auto* muteValue = Page(2)->findChild<QWidget*>(QString::number(audio_ids::kMuteValue));
    EXPECT_EQ(muteValue->property("text").toString().trimmed(), "ON");
}

TEST_F(CentreDlgTest, ClickingTheNoBoxPictureReloadsTheHiddenInformationPageAndHoldsThePoll) {
    trelda_sim::SetAttached(false);
    Open();
    QTest::mouseClick(dlg->item(kLogo), Qt::LeftButton);
    EXPECT_GT(Count("TRELDA_GET_MORVIBOX_PROPERTY"), 0);
    EXPECT_TRUE(ShowsNoBoxPicture());
    trelda_sim::ClearCallLog();
    Tick(2);
    EXPECT_EQ(Count("TRELDA_OPEN"), 0);
    Tick();
    EXPECT_EQ(Count("TRELDA_OPEN"), 1);
}

// --- About box ---------------------------------------------------------------

// What the modal About box shows, read and closed as soon as it opens.
struct AboutSeen {
    QString title;
    QString version;
};

void CloseAboutBoxWhenItOpens(AboutSeen& seen) {
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        seen.title = box->windowTitle();
        if (auto* version = box->findChild<QLabel*>(QStringLiteral("version"))) {
            seen.version = version->text();
        }
        box->accept();
    });
}

TEST_F(CentreDlgTest, AboutBoxOpensWithF1) {
    Open();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    AboutSeen seen;
    CloseAboutBoxWhenItOpens(seen);
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    EXPECT_EQ(seen.title, "About Tessivar");
    EXPECT_EQ(seen.version, "Tessivar Version 1.0");
}

TEST_F(CentreDlgTest, AboutBoxOpensFromTheContextMenu) {
    Open();
    AboutSeen seen;
    QTimer::singleShot(0, [&seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), "&About Tessivar...");
        CloseAboutBoxWhenItOpens(seen);
        menu->actions().front()->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 30),
                            dlg->mapToGlobal(QPoint(300, 30)));
    QCoreApplication::sendEvent(dlg.get(), &event);
    QTest::qWait(20);
    EXPECT_EQ(seen.title, "About Tessivar");
}

// --- navigation ------------------------------------------------------------

struct NavigationCase {
    const char* name;
    std::vector<int> clicks; // column buttons, or -7 / -9 for the video menu's entries
    std::uint8_t edition;
    int page;
    std::map<int, QRect> buttons;
};

class Navigation : public CentreDlgTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(Navigation, ShowsThePageWithItsButtons) {
    const NavigationCase& c = GetParam();
    trelda_sim::SetIdentity({66, c.edition, 0, 0, 0});
    Open();
    for (int click : c.clicks) {
        if (click == -7 || click == -9) {
            ClickOnPage(1, click == -7 ? video_menu_ids::kVideoSetting : video_menu_ids::kGenlock);
        } else {
            Click(click);
        }
    }
    EXPECT_EQ(ShownPages(), std::vector<int>{c.page});
    EXPECT_EQ(ShownButtons(), c.buttons);
}

INSTANTIATE_TEST_SUITE_P(
    , Navigation,
    ::testing::Values(
        NavigationCase{"Video", {kVideo}, 0, 1, {{kReturn, Slot(65)}}},
        NavigationCase{"Audio", {kAudio}, 0, 2, {{kApply, Slot(65)}, {kReturn, Slot(105)}}},
        NavigationCase{"ProcAmp", {kProcAmp}, 0, 3, {{kDefault, Slot(65)}, {kReturn, Slot(105)}}},
        NavigationCase{"ProcAmpEdition2",
                       {kProcAmp},
                       2,
                       3,
                       {{kDefault, Slot(65)}, {kApply, Slot(105)}, {kReturn, Slot(145)}}},
        NavigationCase{"Setting", {kSetting}, 0, 4, {{kApply, Slot(65)}, {kReturn, Slot(105)}}},
        NavigationCase{
            "VideoSetting",
            {kVideo, -7},
            0,
            7,
            {{kPageUp, Slot(65)}, {kApply, Slot(105)}, {kReturn, Slot(145)}, {kConfig, Slot(265)}}},
        NavigationCase{"Genlock",
                       {kVideo, -9},
                       0,
                       9,
                       {{kDefault, Slot(65)},
                        {kApply, Slot(105)},
                        {kReturn, Slot(145)},
                        {kRefresh, Slot(340)}}},
        NavigationCase{"Config", {kVideo, -7, kConfig}, 0, 13, {{kReturn, Slot(145)}}},
        NavigationCase{
            "ReturnFromVideoSetting", {kVideo, -7, kReturn}, 0, 1, {{kReturn, Slot(65)}}},
        NavigationCase{"ReturnFromGenlock", {kVideo, -9, kReturn}, 0, 1, {{kReturn, Slot(65)}}},
        NavigationCase{"ReturnFromConfigLandsOnInformation",
                       {kVideo, -7, kConfig, kReturn},
                       0,
                       0,
                       {{kInformation, Slot(65)},
                        {kVideo, Slot(105)},
                        {kAudio, Slot(145)},
                        {kProcAmp, Slot(185)},
                        {kSetting, Slot(225)}}},
        NavigationCase{"ReturnFromAudio",
                       {kAudio, kReturn},
                       0,
                       0,
                       {{kInformation, Slot(65)},
                        {kVideo, Slot(105)},
                        {kAudio, Slot(145)},
                        {kProcAmp, Slot(185)},
                        {kSetting, Slot(225)}}}),
    test_support::RowName);

TEST_F(CentreDlgTest, PageUpTogglesTheVideoSettingSubPageAndReturnResetsIt) {
    Open();
    Click(kVideo);
    ClickOnPage(1, video_menu_ids::kVideoSetting);
    EXPECT_EQ(dlg->SubPage(), 0);
    Click(kPageUp);
    EXPECT_EQ(dlg->SubPage(), 1);
    Click(kPageUp);
    EXPECT_EQ(dlg->SubPage(), 0);
    Click(kPageUp);
    Click(kReturn);
    EXPECT_EQ(dlg->SubPage(), 0);
}

// Leaving the second sub-page through Config and Return resets the sub-page:
// the next visit shows, reads and writes the first sub-page's rows.
TEST_F(CentreDlgTest, VideoSettingAfterConfigAndReturnShowsTheRowsItReadsAndWrites) {
    Open();
    Click(kVideo);
    ClickOnPage(1, video_menu_ids::kVideoSetting);
    Click(kPageUp);
    Click(kConfig);
    Click(kReturn);
    Click(kVideo);
    trelda_sim::ClearCallLog();
    ClickOnPage(1, video_menu_ids::kVideoSetting);

    std::vector<std::string> reads;
    for (const std::string& line : trelda_sim::CallLog()) {
        reads.push_back(line.substr(0, line.find(" len=")));
    }
    const std::string get = "TRELDA_GET_MORVIBOX_PROPERTY h=0x00000001 id=";
    EXPECT_EQ(reads,
              (std::vector<std::string>{get + "25 index=0", get + "26 index=0", get + "38 index=0",
                                        get + "3 index=0", get + "4 index=0", get + "13 index=0"}));
    for (int shown : {video_setting_ids::kInputNext, video_setting_ids::kFormatNext}) {
        EXPECT_FALSE(Page(7)->findChild<QWidget*>(QString::number(shown))->isHidden()) << shown;
    }
    for (int hidden : {video_setting_ids::kSuperResNext, video_setting_ids::kLevelBNext}) {
        EXPECT_TRUE(Page(7)->findChild<QWidget*>(QString::number(hidden))->isHidden()) << hidden;
    }

    ClickOnPage(7, video_setting_ids::kInputNext); // HDMI -> SDI
    trelda_sim::ClearCallLog();
    Click(kApply);
    const auto log = trelda_sim::CallLog();
    EXPECT_NE(std::ranges::find(
                  log, "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=3 index=0 len=1 data=04 -> 1"),
              log.end());
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("id=53 "), std::string::npos) << line;
        EXPECT_EQ(line.find("id=29 "), std::string::npos) << line;
    }
}

TEST_F(CentreDlgTest, ProcAmpEntryReadsThePictureBytesOnce) {
    Open();
    Click(kProcAmp);
    EXPECT_EQ(Count("TRELDA_GET_MORVIBOX_PROC_AMP"), 1);
}

} // namespace
} // namespace centre
