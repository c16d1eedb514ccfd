// Finding the box on the simulated box: which SDK calls are made and how the
// identification is sorted, for the window's way (a handle that says no box
// is still asked) and the sessions' way (it is not).

#include "BoxRecognition.h"

#include "CaseNames.h"
#include "TreldaSim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using box::AskWithoutBox;
using box::Recognition;

constexpr const char* kOpen = "TRELDA_OPEN arg=2";
constexpr const char* kIdentifyBox =
    "TRELDA_GET_MORVIBOX_PROPERTY h=0x00000001 id=254 index=0 len=20";
constexpr const char* kIdentifyNoBox =
    "TRELDA_GET_MORVIBOX_PROPERTY h=0x80000000 id=254 index=0 len=20";

// The calls of the log without their data and results.
std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const std::string& line : trelda_sim::CallLog()) {
        calls.push_back(line.substr(0, std::min(line.find(" data="), line.find(" ->"))));
    }
    return calls;
}

struct RecognitionCase {
    const char* name;
    bool attached;
    std::uint8_t model;
    bool failIdentification;
    AskWithoutBox ask;
    Recognition outcome;
    std::vector<std::string> calls;
};

class FindBoxTest : public ::testing::TestWithParam<RecognitionCase> {
protected:
    void SetUp() override {
        trelda_sim::Reset();
        trelda_sim::SetAttached(GetParam().attached);
        trelda_sim::SetIdentity({GetParam().model, 2, 3, 4, 5});
        trelda_sim::FailPropertyReads(254, 0, GetParam().failIdentification);
    }
    void TearDown() override { trelda_sim::Reset(); }
};

TEST_P(FindBoxTest, SortsTheIdentificationAndAsksOnlyAsTold) {
    const RecognitionCase& c = GetParam();
    const box::FoundBox found = box::FindBox(c.ask);

    EXPECT_EQ(found.handle, c.attached ? trelda_sim::kHandle : box::kNoBox);
    EXPECT_EQ(found.recognised.outcome, c.outcome);
    EXPECT_EQ(found.recognised.Served(), c.outcome == Recognition::Tolvik);
    EXPECT_EQ(Calls(), c.calls);
    if (c.outcome == Recognition::Tolvik || c.outcome == Recognition::OtherModel) {
        ASSERT_TRUE(found.recognised.identity.has_value());
        EXPECT_EQ(*found.recognised.identity, (box::Identification{c.model, 2, 3, 4, 5}));
    } else {
        EXPECT_FALSE(found.recognised.identity.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    , FindBoxTest,
    ::testing::Values(
        RecognitionCase{"Model66",
                        true,
                        66,
                        false,
                        AskWithoutBox::No,
                        Recognition::Tolvik,
                        {kOpen, kIdentifyBox}},
        RecognitionCase{"Model66AskedAsTheWindowAsks",
                        true,
                        66,
                        false,
                        AskWithoutBox::Yes,
                        Recognition::Tolvik,
                        {kOpen, kIdentifyBox}},
        RecognitionCase{"OtherModel",
                        true,
                        70,
                        false,
                        AskWithoutBox::No,
                        Recognition::OtherModel,
                        {kOpen, kIdentifyBox}},
        RecognitionCase{"BoxSayingModelNone",
                        true,
                        255,
                        false,
                        AskWithoutBox::Yes,
                        Recognition::OtherModel,
                        {kOpen, kIdentifyBox}},
        RecognitionCase{"IdentificationReadFails",
                        true,
                        66,
                        true,
                        AskWithoutBox::No,
                        Recognition::Unidentified,
                        {kOpen, kIdentifyBox}},
        RecognitionCase{
            "NoBoxNotAsked", false, 66, false, AskWithoutBox::No, Recognition::NoBox, {kOpen}},
        RecognitionCase{"NoBoxAskedAsTheWindowAsks",
                        false,
                        66,
                        false,
                        AskWithoutBox::Yes,
                        Recognition::NoBox,
                        {kOpen, kIdentifyNoBox}}),
    test_support::RowName);

} // namespace
