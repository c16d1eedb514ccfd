// Every page's load and Apply as the box sees them: the SDK calls in order
// with their bytes, for a box whose settings are not the factory ones. The
// pages are views over the settings layer; these logs are what the pages
// have always sent, and what the layer must keep sending for them.

#include "CAudioDlg.h"
#include "CGenlockDlg.h"
#include "CInfoDlg.h"
#include "CProcAmpDlg.h"
#include "CSettingDlg.h"
#include "CVideoSettingDlg.h"
#include "CaseNames.h"
#include "FakeHost.h"

#include "TreldaSim.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace centre {
namespace {

constexpr std::uint32_t kNoPort = 0xFFFFFFFFu;
const std::string kRead = "TRELDA_GET_MORVIBOX_PROPERTY h=0x00000001 ";
const std::string kWrite = "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 ";

// The box for every case: genlocked to a 1080-line 59.94 reference, the
// audio muted, the picture rows and the setting page's rows off their
// factory values.
void SetUpBox() {
    trelda_sim::Reset();
    trelda_sim::SetProperty(26, 0, {1, 10, 0, 0});
    trelda_sim::SetProperty(27, 0, {0x10, 0, 0x20, 0, 1});
    trelda_sim::SetProperty(4, 0, {15, 0});
    trelda_sim::SetProperty(10, 0, {1, 0});
    trelda_sim::SetProperty(9, 0, {3, 0});
    trelda_sim::SetProperty(32, 0, {1, 0});
    trelda_sim::SetProperty(51, 0, {2, 0});
    trelda_sim::SetProperty(21, 0, {1, 0});
    trelda_sim::SetProperty(53, 0, {2, 0});
    trelda_sim::SetProperty(29, 0, {1, 0});
    trelda_sim::SetProperty(15, 0, {3, 0});
    trelda_sim::SetProperty(3, 0, {4, 0});
    trelda_sim::SetProperty(13, 0, {6, 0});
    trelda_sim::SetProcAmp({90, 100, 110, 120, 5});
}

// Every page on one stand-in main window, laid out as at start.
struct Pages {
    Pages() {
        host.resize(650, 400);
        info.LayoutForModel();
        audio.LayoutForModel();
        setting.LayoutForModel();
        video.LayoutForModel();
        genlock.LayoutForModel();
        procAmp.LayoutForModel(host.box, kNoPort, record.data());
    }

    test::FakeHost host;
    std::array<std::uint8_t, 10> record{128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    CInfoDlg info{host, &host};
    CAudioDlg audio{host, &host};
    CSettingDlg setting{host, &host};
    CVideoSettingDlg video{host, &host};
    CGenlockDlg genlock{host, &host};
    CProcAmpDlg procAmp{host, &host};
};

struct LogCase {
    const char* name;
    std::function<void(Pages&)> before; // not logged
    std::function<void(Pages&)> action; // logged
    std::vector<std::string> log;
};

class PageCallLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(PageCallLog, IsWhatThePageHasAlwaysSent) {
    SetUpBox();
    Pages pages;
    if (GetParam().before) {
        GetParam().before(pages);
    }
    trelda_sim::ClearCallLog();
    GetParam().action(pages);
    EXPECT_EQ(trelda_sim::CallLog(), GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(
    , PageCallLog,
    ::testing::Values(
        LogCase{
            "InfoLoad",
            {},
            [](Pages& p) { p.info.LoadFromBox(kNoPort); },
            {
                kRead + "id=2 index=0 len=30 "
                        "data=800738043B5E010000000000000000000000000000000000000000000000 -> 1",
                kRead + "id=0 index=0 len=30 "
                        "data=260100000101000000000000000000000000000000000000000000000000 -> 1",
                kRead + "id=3 index=0 len=2 data=0400 -> 1",
            }},
        LogCase{"VideoSubPage0Load",
                {},
                [](Pages& p) { p.video.LoadFromBox(kNoPort); },
                {
                    kRead +
                        "id=25 index=0 len=30 "
                        "data=800738043B5E000000000000000000000000000000000000000000000000 -> 1",
                    kRead + "id=26 index=0 len=3 data=010A00 -> 1",
                    kRead + "id=38 index=0 len=2 data=0000 -> 1",
                    kRead + "id=3 index=0 len=2 data=0400 -> 1",
                    kRead + "id=4 index=0 len=2 data=0F00 -> 1",
                    kRead + "id=13 index=0 len=2 data=0600 -> 1",
                }},
        LogCase{"VideoSubPage0Apply",
                [](Pages& p) { p.video.LoadFromBox(kNoPort); },
                [](Pages& p) { p.video.ApplyToBox(); },
                {
                    kRead + "id=15 index=0 len=2 data=0300 -> 1",
                    kWrite + "id=15 index=0 len=1 data=03 -> 1",
                    kWrite + "id=13 index=0 len=1 data=06 -> 1",
                    kWrite + "id=3 index=0 len=1 data=04 -> 1",
                    kWrite + "id=4 index=0 len=2 data=0F00 -> 1",
                }},
        LogCase{"VideoSubPage1Load",
                [](Pages& p) { p.host.subPage = 1; },
                [](Pages& p) { p.video.LoadFromBox(kNoPort); },
                {
                    kRead + "id=53 index=0 len=2 data=0200 -> 1",
                    kRead + "id=29 index=0 len=2 data=0100 -> 1",
                    kRead + "id=15 index=0 len=2 data=0300 -> 1",
                }},
        LogCase{"VideoSubPage1Apply",
                [](Pages& p) {
                    p.host.subPage = 1;
                    p.video.LoadFromBox(kNoPort);
                },
                [](Pages& p) { p.video.ApplyToBox(); },
                {
                    kWrite + "id=53 index=1 len=1 data=02 -> 1",
                    kWrite + "id=29 index=0 len=1 data=01 -> 1",
                    kWrite + "id=15 index=0 len=1 data=03 -> 1",
                }},
        LogCase{"GenlockLoad",
                {},
                [](Pages& p) { p.genlock.LoadFromBox(); },
                {
                    kRead +
                        "id=25 index=0 len=30 "
                        "data=800738043B5E000000000000000000000000000000000000000000000000 -> 1",
                    kRead + "id=46 index=0 len=2 data=0000 -> 1",
                    kRead + "id=38 index=0 len=2 data=0000 -> 1",
                    kRead + "id=4 index=0 len=2 data=0F00 -> 1",
                    kRead + "id=26 index=0 len=4 data=010A0000 -> 1",
                    kRead + "id=27 index=0 len=4 data=10002000 -> 1",
                }},
        LogCase{"GenlockApplyTwice",
                [](Pages& p) { p.genlock.LoadFromBox(); },
                [](Pages& p) {
                    p.genlock.ApplyToBox();
                    p.genlock.ApplyToBox();
                },
                {
                    kWrite + "id=46 index=0 len=1 data=00 -> 1",
                    kWrite + "id=26 index=0 len=1 data=01 -> 1",
                    kWrite + "id=46 index=0 len=1 data=00 -> 1",
                    kWrite + "id=26 index=0 len=1 data=01 -> 1",
                    kWrite + "id=27 index=0 len=5 data=0010002001 -> 1",
                }},
        LogCase{"GenlockDefaults",
                {},
                [](Pages& p) { p.genlock.RestoreDefaults(); },
                {
                    kWrite + "id=1 index=0 len=1 data=02 -> 1",
                    kRead +
                        "id=25 index=0 len=30 "
                        "data=800738043B5E000000000000000000000000000000000000000000000000 -> 1",
                    kRead + "id=46 index=0 len=2 data=0000 -> 1",
                    kRead + "id=38 index=0 len=2 data=0000 -> 1",
                    kRead + "id=4 index=0 len=2 data=0F00 -> 1",
                    kRead + "id=26 index=0 len=4 data=000A0000 -> 1",
                    kRead + "id=27 index=0 len=4 data=00000000 -> 1",
                }},
        LogCase{"AudioLoad",
                {},
                [](Pages& p) { p.audio.LoadFromBox(kNoPort); },
                {
                    kRead + "id=3 index=0 len=2 data=0400 -> 1",
                    kRead + "id=10 index=0 len=2 data=0100 -> 1",
                    kRead + "id=9 index=0 len=2 data=0300 -> 1",
                    kRead + "id=32 index=0 len=2 data=0100 -> 1",
                }},
        LogCase{"AudioApply",
                [](Pages& p) { p.audio.LoadFromBox(kNoPort); },
                [](Pages& p) { p.audio.ApplyToBox(); },
                {
                    kWrite + "id=10 index=0 len=1 data=01 -> 1",
                    kWrite + "id=9 index=0 len=1 data=03 -> 1",
                    kWrite + "id=32 index=0 len=1 data=01 -> 1",
                }},
        LogCase{"SettingLoad",
                {},
                [](Pages& p) { p.setting.LoadFromBox(kNoPort); },
                {
                    kRead + "id=51 index=0 len=2 data=0200 -> 1",
                    kRead + "id=21 index=0 len=2 data=0100 -> 1",
                }},
        LogCase{"SettingApply",
                [](Pages& p) { p.setting.LoadFromBox(kNoPort); },
                [](Pages& p) { p.setting.ApplyToBox(); },
                {
                    kWrite + "id=21 index=0 len=1 data=01 -> 1",
                    kWrite + "id=51 index=0 len=1 data=02 -> 1",
                }},
        LogCase{"ProcAmpDefaults",
                {},
                [](Pages& p) { p.procAmp.RestoreDefaults(); },
                {
                    kWrite + "id=1 index=0 len=1 data=00 -> 1",
                    "TRELDA_GET_MORVIBOX_PROC_AMP h=0x00000001 data=8080808000 -> 1",
                }}),
    test_support::RowName);

} // namespace
} // namespace centre
