// How the simulated box answers the SDK: handles, registers, property
// records, the commands of property 1, armed failures.

#include "CaseNames.h"
#include "TreldaTestSupport.h"

#include <functional>

namespace trelda_test {
namespace {

// --- Every call fails without a usable handle --------------------------------

struct Operation {
    const char* name;
    // Makes the call with `handle`; checks itself that nothing came back.
    std::function<int(std::uint32_t handle)> call;
};

using test_support::PrintTo;

constexpr std::uint8_t kSentinel = 0xEE;

const Operation kOperations[] = {
    {"GetBoxProperty",
     [](std::uint32_t h) {
         std::uint32_t value = kSentinel;
         const int result = TRELDA_GET_BOX_PROPERTY(h, 0, 9, &value);
         EXPECT_EQ(value, kSentinel);
         return result;
     }},
    {"SetBoxProperty", [](std::uint32_t h) { return TRELDA_SET_BOX_PROPERTY(h, 0, 9, 1); }},
    {"GetProperty",
     [](std::uint32_t h) {
         Bytes bytes(20, kSentinel);
         const int result = TRELDA_GET_MORVIBOX_PROPERTY(h, 254, 0, 20, bytes.data());
         EXPECT_EQ(bytes, Bytes(20, kSentinel));
         return result;
     }},
    {"SetProperty",
     [](std::uint32_t h) {
         std::uint8_t on = 1;
         return TRELDA_SET_MORVIBOX_PROPERTY(h, 10, 0, 1, &on);
     }},
    {"GetRegister",
     [](std::uint32_t h) {
         std::uint16_t value = kSentinel;
         const int result = TRELDA_GET_MORVIBOX_REG(h, 20, 0, 0, 5, &value);
         EXPECT_EQ(value, kSentinel);
         return result;
     }},
    {"SetRegister", [](std::uint32_t h) { return TRELDA_SET_MORVIBOX_REG(h, 20, 0, 0, 5, 1); }},
    {"GetVideoProcAmp",
     [](std::uint32_t h) {
         std::uint32_t value = kSentinel;
         const int result = TRELDA_GET_VIDEO_PROC_AMP(h, 0, 2, &value);
         EXPECT_EQ(value, kSentinel);
         return result;
     }},
    {"SetVideoProcAmp", [](std::uint32_t h) { return TRELDA_SET_VIDEO_PROC_AMP(h, 0, 2, 1); }},
    {"GetMorviboxProcAmp",
     [](std::uint32_t h) {
         std::uint8_t v[5] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
         const int result = TRELDA_GET_MORVIBOX_PROC_AMP(h, &v[0], &v[1], &v[2], &v[3], &v[4]);
         EXPECT_EQ(Bytes(v, v + 5), Bytes(5, kSentinel));
         return result;
     }},
};

class WithoutUsableHandle : public BoxTest, public ::testing::WithParamInterface<Operation> {
protected:
    void ExpectBoxUntouched() {
        EXPECT_EQ(trelda_sim::Property(10, 0), (Bytes{0, 0}));
        EXPECT_EQ(trelda_sim::Register(5), 15);
        EXPECT_EQ(trelda_sim::ProcAmp().brightness, 128);
    }
};

TEST_P(WithoutUsableHandle, NoBoxHandleFails) {
    EXPECT_EQ(GetParam().call(kNoBox), 0);
    ExpectBoxUntouched();
}

TEST_P(WithoutUsableHandle, HandleNeverGivenOutFails) {
    EXPECT_EQ(GetParam().call(0x00000002), 0);
    ExpectBoxUntouched();
}

TEST_P(WithoutUsableHandle, UnpluggedBoxFailsWithItsOldHandle) {
    ASSERT_EQ(TRELDA_OPEN(2), kBox);
    trelda_sim::SetAttached(false);
    EXPECT_EQ(GetParam().call(kBox), 0);
    ExpectBoxUntouched();
}

INSTANTIATE_TEST_SUITE_P(Operations, WithoutUsableHandle, ::testing::ValuesIn(kOperations),
                         test_support::RowName);

// --- Open ---------------------------------------------------------------------

using Open = BoxTest;

TEST_F(Open, RepeatedOpensKeepGivingTheSameUsableHandle) {
    EXPECT_EQ(TRELDA_OPEN(2), kBox);
    EXPECT_EQ(TRELDA_OPEN(2), kBox);
    trelda_sim::SetAttached(false);
    EXPECT_EQ(TRELDA_OPEN(2), kNoBox);
    trelda_sim::SetAttached(true);
    EXPECT_EQ(TRELDA_OPEN(2), kBox);
}

// --- Register file --------------------------------------------------------------

struct RegisterCase {
    std::uint16_t reg;
    bool inFile;
};

class RegisterFile : public BoxTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterFile, OnlyRegistersOfTheFileReadAndWrite) {
    const auto [reg, inFile] = GetParam();
    std::uint16_t value = 0xBEEF;
    EXPECT_EQ(TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, reg, 0x1234), inFile ? 1 : 0);
    EXPECT_EQ(TRELDA_GET_MORVIBOX_REG(kBox, 20, 0, 0, reg, &value), inFile ? 1 : 0);
    EXPECT_EQ(value, inFile ? 0x1234 : 0xBEEF);
}

INSTANTIATE_TEST_SUITE_P(Edges, RegisterFile,
                         ::testing::Values(RegisterCase{0, true}, RegisterCase{27, true},
                                           RegisterCase{28, false}, RegisterCase{0x4FF, false},
                                           RegisterCase{0x500, true}, RegisterCase{0x5C7, true},
                                           RegisterCase{0x5C8, false}, RegisterCase{0xFFFF, false}),
                         [](const auto& info) { return "Reg" + std::to_string(info.param.reg); });

// --- Property records --------------------------------------------------------------

using PropertyRecords = BoxTest;

TEST_F(PropertyRecords, ReadFillsExactlyTheLengthAskedFor) {
    Bytes longRead = Read(0, 30);
    EXPECT_EQ(longRead, (Bytes{0x26, 0x01, 0, 0, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0,    0,    0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Read(0, 2), (Bytes{0x26, 0x01}));
    EXPECT_EQ(Read(2, 9), (Bytes{0x80, 0x07, 0x38, 0x04, 59, 94, 1, 0, 0}));
}

TEST_F(PropertyRecords, ShortWriteReplacesOnlyItsBytes) {
    ASSERT_EQ(Write(26, {1}), 1);
    EXPECT_EQ(Read(26, 4), (Bytes{1, 10, 0, 0}));
}

TEST_F(PropertyRecords, SyncDelaysAreWrittenHighByteFirstAndReadLowByteFirst) {
    ASSERT_EQ(Write(27, {0x01, 0x2C, 0x03, 0xE8, 0}), 1); // 300 lines, 1000 clocks
    EXPECT_EQ(Read(27, 4), (Bytes{0x2C, 0x01, 0xE8, 0x03}));
    EXPECT_EQ(trelda_sim::Property(27, 0), (Bytes{0x2C, 0x01, 0xE8, 0x03, 0}));
    EXPECT_EQ(Write(27, {0x01, 0x2C}), 0);
}

TEST_F(PropertyRecords, SuperResolutionWrittenAtIndexOneIsReadAtIndexZero) {
    ASSERT_EQ(Write(53, {2}, 1), 1);
    EXPECT_EQ(Read(53, 2, 0), (Bytes{2, 0}));
}

TEST_F(PropertyRecords, WritesTheBoxDoesNotTakeFailAndChangeNothing) {
    EXPECT_EQ(Write(99, {1}), 0);                                        // unknown property
    EXPECT_EQ(Write(254, {70}), 0);                                      // identification
    EXPECT_EQ(TRELDA_SET_MORVIBOX_PROPERTY(kBox, 10, 0, 0, nullptr), 0); // nothing to write
    EXPECT_EQ(TRELDA_GET_MORVIBOX_PROPERTY(kBox, 10, 0, 0, nullptr), 0);
    EXPECT_EQ(trelda_sim::Property(99, 0), std::nullopt);
    EXPECT_EQ(Read(254, 1), (Bytes{66}));
}

TEST_F(PropertyRecords, ControlsSeeAndSetWhatTheSdkDoes) {
    trelda_sim::SetProperty(2, 0, {0, 0, 0, 0}); // no input signal
    EXPECT_EQ(Read(2, 6), Bytes(6, 0));
    ASSERT_EQ(Write(51, {2}), 1);
    EXPECT_EQ(trelda_sim::Property(51, 0), (Bytes{2, 0}));
}

// --- Proc amp -------------------------------------------------------------------------

using ProcAmp = BoxTest;

TEST_F(ProcAmp, CodesWriteTheirValueAndTheFiveByteReadReportsThem) {
    for (std::uint32_t code = 2; code <= 5; ++code) {
        ASSERT_EQ(TRELDA_SET_VIDEO_PROC_AMP(kBox, 0, code, 10 * code), 1);
    }
    EXPECT_EQ(TRELDA_SET_VIDEO_PROC_AMP(kBox, 0, 2, 256), 0);
    std::uint8_t v[5] = {};
    ASSERT_EQ(TRELDA_GET_MORVIBOX_PROC_AMP(kBox, &v[0], &v[1], &v[2], &v[3], &v[4]), 1);
    EXPECT_EQ(Bytes(v, v + 5), (Bytes{20, 30, 40, 50, 0}));
    std::uint32_t hue = 0;
    ASSERT_EQ(TRELDA_GET_VIDEO_PROC_AMP(kBox, 0, 4, &hue), 1);
    EXPECT_EQ(hue, 40u);
}

// --- Commands of property 1 ---------------------------------------------------------------

class Commands : public BoxTest {
protected:
    // Moves every kind of setting away from its default.
    void ChangeEverything() {
        ASSERT_EQ(TRELDA_SET_VIDEO_PROC_AMP(kBox, 0, 2, 7), 1);
        ASSERT_EQ(TRELDA_SET_VIDEO_PROC_AMP(kBox, 0, 5, 9), 1);
        ASSERT_EQ(Write(26, {1}), 1);
        ASSERT_EQ(Write(27, {0x01, 0x2C, 0x03, 0xE8, 1}), 1);
        ASSERT_EQ(Write(46, {1}), 1);
        ASSERT_EQ(Write(10, {1}), 1);
        ASSERT_EQ(Write(4, {22, 1}), 1);
        ASSERT_EQ(TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 0x510, 0xABCD), 1);
        trelda_sim::SetProperty(2, 0, {0x00, 0x05, 0xD0, 0x02, 50, 0, 0}); // 1280x720 input
    }
    static trelda_sim::ProcAmpValues Changed() {
        trelda_sim::ProcAmpValues values;
        values.brightness = 7;
        values.saturation = 9;
        return values;
    }
    static void ExpectSame(const trelda_sim::ProcAmpValues& a, const trelda_sim::ProcAmpValues& b) {
        EXPECT_EQ(Bytes({a.brightness, a.contrast, a.hue, a.saturation, a.sharpness}),
                  Bytes({b.brightness, b.contrast, b.hue, b.saturation, b.sharpness}));
    }
};

TEST_F(Commands, PictureDefaultsRestoreOnlyTheProcAmp) {
    ChangeEverything();
    ASSERT_EQ(Write(1, {0}), 1);
    ExpectSame(trelda_sim::ProcAmp(), trelda_sim::ProcAmpValues{});
    EXPECT_EQ(Read(26, 1), (Bytes{1}));
    EXPECT_EQ(Read(10, 1), (Bytes{1}));
}

TEST_F(Commands, GenlockDefaultsRestoreModeDelaysAndTermination) {
    ChangeEverything();
    ASSERT_EQ(Write(1, {2}), 1);
    EXPECT_EQ(Read(26, 4), (Bytes{0, 10, 0, 0}));
    EXPECT_EQ(Read(27, 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Read(46, 2), (Bytes{0, 0}));
    EXPECT_EQ(Read(10, 1), (Bytes{1}));
    ExpectSame(trelda_sim::ProcAmp(), Changed());
}

TEST_F(Commands, HardwareResetRestoresSettingsAndKeepsWhatTheBoxSees) {
    ChangeEverything();
    ASSERT_EQ(Write(1, {1}), 1);
    ExpectSame(trelda_sim::ProcAmp(), trelda_sim::ProcAmpValues{});
    EXPECT_EQ(Read(26, 4), (Bytes{0, 10, 0, 0}));
    EXPECT_EQ(Read(27, 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Read(10, 2), (Bytes{0, 0}));
    EXPECT_EQ(Read(4, 2), (Bytes{16, 0}));
    EXPECT_EQ(trelda_sim::Register(0x510), static_cast<std::uint16_t>(0x510 * 3));
    EXPECT_EQ(Read(2, 4), (Bytes{0x00, 0x05, 0xD0, 0x02}));
    EXPECT_EQ(Read(0, 2), (Bytes{0x26, 0x01}));
}

TEST_F(Commands, UnknownCommandFailsAndPropertyOneReadsNothing) {
    ChangeEverything();
    EXPECT_EQ(Write(1, {3}), 0);
    EXPECT_EQ(Write(1, {0}, 1), 0);
    ExpectSame(trelda_sim::ProcAmp(), Changed());
    EXPECT_EQ(Read(1, 1), Bytes{});
}

// --- Identification -------------------------------------------------------------------------

using Identification = BoxTest;

TEST_F(Identification, DefaultIsTheModel66BoxOfTheMakersEdition) {
    Bytes expected(20, 0);
    expected[0] = 66;
    EXPECT_EQ(Read(254, 20), expected);
}

TEST_F(Identification, AnotherModelReportsItsOwnRecord) {
    trelda_sim::SetIdentity({70, 2, 3, 1, 1});
    Bytes expected(20, 0);
    expected[0] = 70;
    expected[1] = 2;
    expected[2] = 3;
    expected[3] = 1;
    expected[4] = 1;
    EXPECT_EQ(Read(254, 20), expected);
    EXPECT_EQ(TRELDA_OPEN(2), kBox); // still a box; the program decides it is not its model
}

// --- Armed failures ----------------------------------------------------------------------------

using ArmedFailures = BoxTest;

TEST_F(ArmedFailures, ChosenPropertyAndRegisterReadsFailUntilSwitchedOff) {
    trelda_sim::FailPropertyReads(2, 0);
    trelda_sim::FailRegisterReads(0x500);
    Bytes input(30, kSentinel);
    EXPECT_EQ(TRELDA_GET_MORVIBOX_PROPERTY(kBox, 2, 0, 30, input.data()), 0);
    EXPECT_EQ(input, Bytes(30, kSentinel));
    std::uint16_t value = 0;
    EXPECT_EQ(TRELDA_GET_MORVIBOX_REG(kBox, 20, 0, 0, 0x500, &value), 0);
    EXPECT_EQ(Read(0, 2), (Bytes{0x26, 0x01}));                      // others still answer
    EXPECT_EQ(TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 0x500, 1), 1); // writes still work

    trelda_sim::FailPropertyReads(2, 0, false);
    trelda_sim::FailRegisterReads(0x500, false);
    EXPECT_EQ(Read(2, 2), (Bytes{0x80, 0x07}));
    EXPECT_EQ(TRELDA_GET_MORVIBOX_REG(kBox, 20, 0, 0, 0x500, &value), 1);
    EXPECT_EQ(value, 1);
}

TEST_F(ArmedFailures, NextReadsFailThenTheBoxAnswersAgain) {
    trelda_sim::FailNextReads(2);
    ASSERT_EQ(Write(10, {1}), 1); // writes do not use up the count
    std::uint8_t bytes[2];
    EXPECT_EQ(TRELDA_GET_MORVIBOX_PROPERTY(kNoBox, 10, 0, 2, bytes), 0); // nor calls without a box
    EXPECT_EQ(Read(10, 2), Bytes{});
    std::uint32_t value = 0;
    EXPECT_EQ(TRELDA_GET_VIDEO_PROC_AMP(kBox, 0, 2, &value), 0);
    EXPECT_EQ(Read(10, 2), (Bytes{1, 0}));
}

TEST_F(ArmedFailures, NextWritesFailAndChangeNothing) {
    trelda_sim::FailNextWrites(1);
    EXPECT_EQ(Write(10, {1}), 0);
    EXPECT_EQ(Read(10, 2), (Bytes{0, 0}));
    EXPECT_EQ(Write(10, {1}), 1);
    EXPECT_EQ(Read(10, 2), (Bytes{1, 0}));
}

TEST_F(ArmedFailures, ResetClearsEveryFailure) {
    trelda_sim::FailPropertyReads(2, 0);
    trelda_sim::FailNextReads(5);
    trelda_sim::FailNextWrites(5);
    trelda_sim::Reset();
    EXPECT_EQ(Read(2, 2), (Bytes{0x80, 0x07}));
    EXPECT_EQ(Write(10, {1}), 1);
}

} // namespace
} // namespace trelda_test
