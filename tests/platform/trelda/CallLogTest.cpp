// The call log: one line per SDK call, in the exact text other tests and
// users read.

#include "CaseNames.h"
#include "TreldaTestSupport.h"

#include <functional>

namespace trelda_test {
namespace {

struct LogCase {
    const char* name;
    std::function<void()> call;
    std::string line;
};

using test_support::PrintTo;

class CallLogFormat : public BoxTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(CallLogFormat, OneCallGivesExactlyItsLine) {
    GetParam().call();
    EXPECT_EQ(trelda_sim::CallLog(), std::vector<std::string>{GetParam().line});
}

std::uint8_t g_bytes[30];
std::uint16_t g_word;
std::uint32_t g_long;
std::uint8_t g_procAmp[5];

const LogCase kLogCases[] = {
    {"OpenAttached", [] { TRELDA_OPEN(2); }, "TRELDA_OPEN arg=2 -> 0x00000001"},
    {"OpenDetached",
     [] {
         trelda_sim::SetAttached(false);
         TRELDA_OPEN(2);
     },
     "TRELDA_OPEN arg=2 -> 0x80000000"},
    {"OpenWrongArgument", [] { TRELDA_OPEN(3); }, "TRELDA_OPEN arg=3 -> 0x80000000"},
    {"GetPropertyPadsToLength", [] { TRELDA_GET_MORVIBOX_PROPERTY(kBox, 0, 0, 8, g_bytes); },
     "TRELDA_GET_MORVIBOX_PROPERTY h=0x00000001 id=0 index=0 len=8 data=2601000001010000 -> 1"},
    {"GetPropertyUnknown", [] { TRELDA_GET_MORVIBOX_PROPERTY(kBox, 99, 3, 2, g_bytes); },
     "TRELDA_GET_MORVIBOX_PROPERTY h=0x00000001 id=99 index=3 len=2 data= -> 0"},
    {"GetPropertyNoBox", [] { TRELDA_GET_MORVIBOX_PROPERTY(kNoBox, 254, 0, 20, g_bytes); },
     "TRELDA_GET_MORVIBOX_PROPERTY h=0x80000000 id=254 index=0 len=20 data= -> 0"},
    {"SetProperty",
     [] {
         std::uint8_t on = 1;
         TRELDA_SET_MORVIBOX_PROPERTY(kBox, 10, 0, 1, &on);
     },
     "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=10 index=0 len=1 data=01 -> 1"},
    {"SetPropertyFailedShowsBytesGiven",
     [] {
         std::uint8_t delays[5] = {0x01, 0x2C, 0x03, 0xE8, 0xAB};
         TRELDA_SET_MORVIBOX_PROPERTY(kNoBox, 27, 0, 5, delays);
     },
     "TRELDA_SET_MORVIBOX_PROPERTY h=0x80000000 id=27 index=0 len=5 data=012C03E8AB -> 0"},
    {"GetRegister", [] { TRELDA_GET_MORVIBOX_REG(kBox, 20, 0, 0, 0x500, &g_word); },
     "TRELDA_GET_MORVIBOX_REG h=0x00000001 reg=1280 value=3840 -> 1"},
    {"GetRegisterOutsideFile", [] { TRELDA_GET_MORVIBOX_REG(kBox, 20, 0, 0, 28, &g_word); },
     "TRELDA_GET_MORVIBOX_REG h=0x00000001 reg=28 value= -> 0"},
    {"SetRegister", [] { TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 5, 300); },
     "TRELDA_SET_MORVIBOX_REG h=0x00000001 reg=5 value=300 -> 1"},
    {"GetVideoProcAmp", [] { TRELDA_GET_VIDEO_PROC_AMP(kBox, 0, 2, &g_long); },
     "TRELDA_GET_VIDEO_PROC_AMP h=0x00000001 code=2 value=128 -> 1"},
    {"GetVideoProcAmpUnknownCode", [] { TRELDA_GET_VIDEO_PROC_AMP(kBox, 0, 7, &g_long); },
     "TRELDA_GET_VIDEO_PROC_AMP h=0x00000001 code=7 value= -> 0"},
    {"SetVideoProcAmp", [] { TRELDA_SET_VIDEO_PROC_AMP(kBox, 0, 3, 200); },
     "TRELDA_SET_VIDEO_PROC_AMP h=0x00000001 code=3 value=200 -> 1"},
    {"SetVideoProcAmpSharpnessIsReadOnly", [] { TRELDA_SET_VIDEO_PROC_AMP(kBox, 0, 6, 9); },
     "TRELDA_SET_VIDEO_PROC_AMP h=0x00000001 code=6 value=9 -> 0"},
    {"GetMorviboxProcAmp",
     [] {
         TRELDA_GET_MORVIBOX_PROC_AMP(kBox, &g_procAmp[0], &g_procAmp[1], &g_procAmp[2],
                                      &g_procAmp[3], &g_procAmp[4]);
     },
     "TRELDA_GET_MORVIBOX_PROC_AMP h=0x00000001 data=8080808000 -> 1"},
    {"GetMorviboxProcAmpFailed",
     [] {
         trelda_sim::FailNextReads(1);
         TRELDA_GET_MORVIBOX_PROC_AMP(kBox, &g_procAmp[0], &g_procAmp[1], &g_procAmp[2],
                                      &g_procAmp[3], &g_procAmp[4]);
     },
     "TRELDA_GET_MORVIBOX_PROC_AMP h=0x00000001 data= -> 0"},
    {"GetBoxPropertyNeverSet", [] { TRELDA_GET_BOX_PROPERTY(kBox, 0, 9, &g_long); },
     "TRELDA_GET_BOX_PROPERTY h=0x00000001 code=9 value= -> 0"},
    {"SetBoxProperty", [] { TRELDA_SET_BOX_PROPERTY(kBox, 0, 9, 4000000000u); },
     "TRELDA_SET_BOX_PROPERTY h=0x00000001 code=9 value=4000000000 -> 1"},
};

INSTANTIATE_TEST_SUITE_P(Calls, CallLogFormat, ::testing::ValuesIn(kLogCases),
                         test_support::RowName);

using CallLogFile = BoxTest;

TEST_F(CallLogFile, FileGetsTheSameLinesAppended) {
    const auto path = File("calls.log");
    WriteText(path, "earlier line\n");
    trelda_sim::SetLogFile(path);
    TRELDA_OPEN(2);
    std::uint8_t mute = 1;
    TRELDA_SET_MORVIBOX_PROPERTY(kBox, 10, 0, 1, &mute);
    ASSERT_EQ(Read(10, 2), (Bytes{1, 0}));

    std::string expected = "earlier line\n";
    for (const std::string& line : trelda_sim::CallLog()) {
        expected += line + "\n";
    }
    EXPECT_EQ(trelda_sim::CallLog().size(), 3u);
    EXPECT_EQ(ReadText(path), expected);
}

TEST_F(CallLogFile, ClearEmptiesTheMemoryLogOnly) {
    TRELDA_OPEN(2);
    trelda_sim::ClearCallLog();
    EXPECT_TRUE(trelda_sim::CallLog().empty());
    TRELDA_OPEN(2);
    EXPECT_EQ(trelda_sim::CallLog().size(), 1u);
}

} // namespace
} // namespace trelda_test
