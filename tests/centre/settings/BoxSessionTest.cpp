// The settings layer as the commands and the agent use it: the keys, what a
// full reading asks of the box, checks that write nothing, and changes.

#include "BoxSession.h"
#include "BoxWatch.h"
#include "CaseNames.h"
#include "SettingKeys.h"

#include "TreldaSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace centre::settings {
namespace {

using test_support::PrintTo;

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { trelda_sim::Reset(); }

    std::unique_ptr<BoxSession> OpenBox() {
        OpenResult opened = BoxSession::Open();
        EXPECT_TRUE(opened.session) << qPrintable(opened.problem);
        trelda_sim::ClearCallLog();
        return std::move(opened.session);
    }

    static std::vector<std::string> Calls(const char* prefix) {
        std::vector<std::string> calls;
        for (const std::string& line : trelda_sim::CallLog()) {
            if (line.rfind(prefix, 0) == 0) {
                calls.push_back(line);
            }
        }
        return calls;
    }

    // "id=25 index=0 len=30" for each property read.
    static std::vector<std::string> PropertyReads() {
        std::vector<std::string> reads;
        for (const std::string& line : Calls("TRELDA_GET_MORVIBOX_PROPERTY ")) {
            const auto from = line.find("id=");
            reads.push_back(line.substr(from, line.find(" data=") - from));
        }
        return reads;
    }

    static std::string ValueText(const std::vector<KeyValue>& values, const std::string& key) {
        const auto it = std::ranges::find(values, key, &KeyValue::key);
        return it == values.end() ? std::string("<missing>") : it->text.toStdString();
    }
};

TEST(SettingKeysTest, NamesAreStable) {
    std::vector<std::string> names;
    for (const KeyInfo& key : Keys()) {
        names.push_back(key.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "info.input-format",   "info.input-color",       "info.firmware",
                  "video.control-mode",  "video.input-source",     "video.output-color",
                  "video.output-format", "video.super-resolution", "video.aspect-ratio",
                  "video.3g-level-b",    "genlock.reference",      "genlock.mode",
                  "genlock.termination", "genlock.vertical-delay", "genlock.horizontal-delay",
                  "audio.mute",          "audio.source",           "audio.level-standard",
                  "picture.brightness",  "picture.contrast",       "picture.hue",
                  "picture.saturation",  "system.osd-hide",        "system.no-signal"}));
}

TEST(SettingKeysTest, OptionsCarryThePagesTextsWithoutPadding) {
    const KeyInfo* input = FindKey("video.input-source");
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->choices.size(), 3u);
    EXPECT_EQ(input->choices[2].text, "SDI"); // the table pads it with tabs
    EXPECT_EQ(input->choices[2].code, 4);
    const KeyInfo* formats = FindKey("video.output-format");
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(formats->choices.size(), 32u);
    EXPECT_EQ(formats->choices.front().text, "1920x1080 60.00p");
    EXPECT_EQ(ChoiceByValue(*FindKey("audio.mute"), "  on "), 1);
    EXPECT_EQ(ChoiceByValue(*FindKey("audio.mute"), "0"), 0);
    EXPECT_EQ(ChoiceByValue(*FindKey("audio.mute"), "LOUD"), std::nullopt);
    EXPECT_EQ(FindKey("audio.volume"), nullptr);
}

struct OpenCase {
    const char* name;
    bool attached;
    int model;
    bool failIdentification;
};

class OpenGate : public SessionTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenGate, OnlyAModel66BoxOpens) {
    trelda_sim::SetAttached(GetParam().attached);
    trelda_sim::SetIdentity({static_cast<std::uint8_t>(GetParam().model), 0, 0, 0, 0});
    trelda_sim::FailPropertyReads(254, 0, GetParam().failIdentification);
    const OpenResult opened = BoxSession::Open();
    EXPECT_EQ(opened.session != nullptr, std::string(GetParam().name) == "Model66");
    EXPECT_EQ(opened.problem.isEmpty(), opened.session != nullptr);
}

INSTANTIATE_TEST_SUITE_P(, OpenGate,
                         ::testing::Values(OpenCase{"Model66", true, 66, false},
                                           OpenCase{"NoBox", false, 66, false},
                                           OpenCase{"OtherModel", true, 70, false},
                                           OpenCase{"NoIdentification", true, 66, true}),
                         test_support::RowName);

// Reading every key makes the reads of the pages' loads -- information,
// video setting (both sub-pages), genlock, audio, proc amp, setting -- and
// each of them once.
TEST_F(SessionTest, ReadingEveryKeyMakesEachLoadReadOnce) {
    auto box = OpenBox();
    const std::vector<KeyValue> values = box->Read();
    EXPECT_EQ(values.size(), Keys().size());
    const std::vector<std::string> expected = {
        // information
        "id=2 index=0 len=30", "id=0 index=0 len=30", "id=3 index=0 len=2", "id=12 index=0 len=30",
        // video setting, sub-page 0 (id 3 already read)
        "id=25 index=0 len=30", "id=26 index=0 len=3", "id=38 index=0 len=2", "id=4 index=0 len=2",
        "id=13 index=0 len=2",
        // sub-page 1
        "id=53 index=0 len=2", "id=29 index=0 len=2", "id=15 index=0 len=2",
        // genlock (25, 38 and 4 already read)
        "id=46 index=0 len=2", "id=26 index=0 len=4", "id=27 index=0 len=4",
        // audio (3 already read)
        "id=10 index=0 len=2", "id=9 index=0 len=2", "id=32 index=0 len=2",
        // setting
        "id=51 index=0 len=2", "id=21 index=0 len=2"};
    EXPECT_EQ(PropertyReads(), expected);
    EXPECT_EQ(Calls("TRELDA_GET_MORVIBOX_PROC_AMP").size(), 1u);
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
    EXPECT_EQ(Calls("TRELDA_OPEN").size(), 0u);
}

TEST_F(SessionTest, ValuesAreThePagesTextsAndCodes) {
    trelda_sim::SetProperty(10, 0, {1, 0});
    trelda_sim::SetProperty(3, 0, {4, 0});
    trelda_sim::SetProcAmp({90, 128, 128, 128, 0});
    auto box = OpenBox();
    const std::vector<KeyValue> values = box->Read();
    EXPECT_EQ(ValueText(values, "audio.mute"), "ON");
    EXPECT_EQ(ValueText(values, "video.input-source"), "SDI");
    EXPECT_EQ(ValueText(values, "video.output-format"), "1920x1080 59.94p");
    EXPECT_EQ(ValueText(values, "picture.brightness"), "90");
    EXPECT_EQ(ValueText(values, "info.firmware"), "0.1.2.6 (CPLD:0.1.0.1)");
    EXPECT_EQ(ValueText(values, "genlock.reference"), "1920x1080  59.94p");
    const auto format = std::ranges::find(values, "video.output-format", &KeyValue::key);
    EXPECT_EQ(format->code, 2);
}

TEST_F(SessionTest, AFailedReadMarksOnlyTheKeysThatNeedIt) {
    trelda_sim::FailPropertyReads(9, 0);
    auto box = OpenBox();
    const std::vector<KeyValue> values = box->Read({"audio.mute", "audio.source"});
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0].answered);
    EXPECT_FALSE(values[1].answered);
    EXPECT_EQ(values[1].problem, "read of property 9");
}

// A failed read marks a key by the reads its catalogue entry names; each of
// them must be a read its page's load makes, or its failure would go unseen.
TEST_F(SessionTest, EveryReadAKeyNamesIsOneItsLoadMakes) {
    for (const KeyInfo& key : Keys()) {
        SCOPED_TRACE(key.name);
        auto box = OpenBox();
        box->Read({key.name});
        std::set<int> made;
        for (const std::string& read : PropertyReads()) {
            made.insert(std::stoi(read.substr(std::string("id=").size())));
        }
        if (!Calls("TRELDA_GET_MORVIBOX_PROC_AMP").empty()) {
            made.insert(BoxAccess::kProcAmpSource);
        }
        ASSERT_FALSE(key.reads.empty());
        for (const int source : key.reads) {
            EXPECT_TRUE(made.contains(source)) << "source " << source;
        }
    }
}

struct BadCase {
    const char* name;
    std::vector<Assignment> assignments;
    const char* message; // part of the first problem
    // A property of the box set first: id, bytes.
    std::uint8_t id = 0;
    std::vector<std::uint8_t> bytes = {};
};

class BadAssignment : public SessionTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadAssignment, IsRefusedWithWhatTheKeyTakesAndNothingIsWritten) {
    if (!GetParam().bytes.empty()) {
        trelda_sim::SetProperty(GetParam().id, 0, GetParam().bytes);
    }
    auto box = OpenBox();
    const ApplyOutcome outcome = box->Apply(GetParam().assignments);
    ASSERT_FALSE(outcome.problems.empty());
    EXPECT_TRUE(outcome.problems.front().message.contains(QLatin1String(GetParam().message)))
        << qPrintable(outcome.problems.front().message);
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
}

INSTANTIATE_TEST_SUITE_P(
    , BadAssignment,
    ::testing::Values(
        BadCase{"UnknownKey", {{"audio.volume", "3"}}, "unknown key 'audio.volume'"},
        BadCase{"UnknownText", {{"audio.mute", "LOUD"}}, "it takes OFF (0), ON (1)"},
        BadCase{"ReadOnly", {{"video.control-mode", "USB"}}, "read-only"},
        BadCase{"NumberTooBig", {{"picture.hue", "256"}}, "from 0 to 255"},
        BadCase{"NotANumber", {{"picture.hue", "bright"}}, "from 0 to 255"},
        BadCase{"GivenTwice", {{"audio.mute", "ON"}, {"audio.mute", "OFF"}}, "given twice"},
        // Input kind 2: the page steps past "HDMI".
        BadCase{"AudioSourceTheInputLacks",
                {{"audio.source", "HDMI"}},
                "it takes Default (0), SDI (1), L/R Audio (3)",
                3,
                {2, 0}},
        // Free-running: the delays cannot move.
        BadCase{"DelayWhileFreeRunning", {{"genlock.vertical-delay", "10"}}, "from 0 to 0"},
        BadCase{"Yuv420WithoutUhd", {{"video.output-color", "YUV420"}}, "RGB444 (10)"},
        // A later good assignment does not let an earlier bad one through.
        BadCase{"OneBadAmongGood",
                {{"audio.mute", "ON"}, {"system.no-signal", "Grey"}},
                "Black Screen (0), Blue Screen (1), Disable Output (2)"}),
    test_support::RowName);

struct ApplyCase {
    const char* name;
    std::vector<Assignment> assignments;
    std::vector<std::string> writes; // every SET call, as the log prints it
    std::uint8_t id = 0;             // a property of the box set first
    std::vector<std::uint8_t> bytes = {};
};

class GoodAssignment : public SessionTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(GoodAssignment, WritesWhatThePagesApplyWrites) {
    if (!GetParam().bytes.empty()) {
        trelda_sim::SetProperty(GetParam().id, 0, GetParam().bytes);
    }
    auto box = OpenBox();
    const ApplyOutcome outcome = box->Apply(GetParam().assignments);
    EXPECT_TRUE(outcome.Done());
    EXPECT_EQ(Calls("TRELDA_SET_"), GetParam().writes);
}

const std::string kSet = "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 ";

INSTANTIATE_TEST_SUITE_P(
    , GoodAssignment,
    ::testing::Values(
        ApplyCase{"AudioMuteByText",
                  {{"audio.mute", "on"}},
                  {kSet + "id=10 index=0 len=1 data=01 -> 1",
                   kSet + "id=9 index=0 len=1 data=00 -> 1",
                   kSet + "id=32 index=0 len=1 data=00 -> 1"}},
        ApplyCase{
            "SystemByCodes",
            {{"system.no-signal", "2"}, {"system.osd-hide", "1"}},
            {kSet + "id=21 index=0 len=1 data=01 -> 1", kSet + "id=51 index=0 len=1 data=02 -> 1"}},
        // Sub-page 0 writes the box's own aspect ratio (read first), colour,
        // input and format with its class byte.
        ApplyCase{
            "InputSource",
            {{"video.input-source", "SDI"}},
            {kSet + "id=15 index=0 len=1 data=00 -> 1", kSet + "id=13 index=0 len=1 data=0A -> 1",
             kSet + "id=3 index=0 len=1 data=04 -> 1", kSet + "id=4 index=0 len=2 data=1000 -> 1"}},
        ApplyCase{
            "UhdFormatAndYuv420",
            {{"video.output-format", "3840x2160 59.94p"}, {"video.output-color", "YUV420"}},
            {kSet + "id=15 index=0 len=1 data=00 -> 1", kSet + "id=13 index=0 len=1 data=0F -> 1",
             kSet + "id=3 index=0 len=1 data=01 -> 1", kSet + "id=4 index=0 len=2 data=1001 -> 1"}},
        ApplyCase{"PictureSubPage",
                  {{"video.aspect-ratio", "4 : 3"}},
                  {kSet + "id=53 index=1 len=1 data=00 -> 1",
                   kSet + "id=29 index=0 len=1 data=00 -> 1",
                   kSet + "id=15 index=0 len=1 data=03 -> 1"}},
        // A proc amp value goes out as the slider sends it: once, and only
        // when it differs from the box's.
        ApplyCase{"ProcAmpChanged",
                  {{"picture.brightness", "90"}, {"picture.hue", "128"}},
                  {"TRELDA_SET_VIDEO_PROC_AMP h=0x00000001 code=2 value=90 -> 1"}},
        // Genlocked with the mode not yet applied in this session: the mode
        // goes first, then, after a reload, the delays are committed.
        ApplyCase{
            "GenlockDelayEndsCommitted",
            {{"genlock.vertical-delay", "100"}},
            {kSet + "id=46 index=0 len=1 data=00 -> 1", kSet + "id=26 index=0 len=1 data=01 -> 1",
             kSet + "id=46 index=0 len=1 data=00 -> 1", kSet + "id=26 index=0 len=1 data=01 -> 1",
             kSet + "id=27 index=0 len=5 data=0064000001 -> 1"},
            26,
            {1, 10, 0, 0}}),
    test_support::RowName);

TEST_F(SessionTest, ARefusedWriteIsReportedAndTheOthersGoOut) {
    auto box = OpenBox();
    trelda_sim::FailNextWrites(1);
    const ApplyOutcome outcome = box->Apply({{"audio.mute", "ON"}});
    EXPECT_EQ(outcome.refusedWrites, std::vector<QString>{"write of property 10"});
    EXPECT_EQ(Calls("TRELDA_SET_").size(), 3u);
}

TEST_F(SessionTest, AFailedLoadReadStopsTheChangeBeforeAnyWrite) {
    trelda_sim::FailPropertyReads(32, 0);
    auto box = OpenBox();
    const ApplyOutcome outcome = box->Apply({{"audio.mute", "ON"}});
    EXPECT_EQ(outcome.failedReads, std::vector<QString>{"read of property 32"});
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
}

TEST_F(SessionTest, WatchReportsArrivalChangesAndDeparture) {
    BoxWatch watch;
    trelda_sim::SetAttached(false);
    EXPECT_TRUE(watch.Poll().empty());
    trelda_sim::SetAttached(true);
    std::vector<WatchEvent> events = watch.Poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, WatchEvent::Kind::Arrived);
    EXPECT_EQ(events[0].identity.model, 66);
    EXPECT_TRUE(watch.Poll().empty());

    trelda_sim::SetProperty(10, 0, {1, 0});
    events = watch.Poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, WatchEvent::Kind::Changed);
    EXPECT_EQ(events[0].value.key, "audio.mute");
    EXPECT_EQ(events[0].value.text, "ON");
    EXPECT_EQ(events[0].was.text, "OFF");

    trelda_sim::SetAttached(false);
    events = watch.Poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, WatchEvent::Kind::Departed);
    EXPECT_FALSE(watch.Present());
}

} // namespace
} // namespace centre::settings
