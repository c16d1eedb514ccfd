// Bad replies during an update, as the loader's fault schedule makes them:
// a short reply or a wrong checksum echo to a data packet is followed by one
// resend packet and the same chunk again under a new number, and the update
// goes on; a stale reply is drained; everything else ends the update with
// Fail, cleanly, the device still open.

#include "CaseNames.h"
#include "IspRig.h"

#include <gtest/gtest.h>

namespace updater::test {
namespace {

using sim::Fault;
using sim::FaultKind;

// A 200-byte image: the first packet (48 bytes) then continuations of 56, 56
// and 40 bytes.
constexpr std::size_t kImageSize = 200;

struct RecoveredCase {
    const char* name;
    std::vector<Fault> faults;
    // (command, number) of the update's requests after the first data packet,
    // up to and including the checksum read.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> packets;
    std::vector<const char*> traces;
};

using test_support::PrintTo;

class RecoveredFaults : public ::testing::TestWithParam<RecoveredCase> {};

TEST_P(RecoveredFaults, UpdatePassesWithTheChunkSentAgain) {
    const RecoveredCase& row = GetParam();
    IspRig rig(WithFaults(row.faults));
    ASSERT_TRUE(rig.Connect());
    const auto image = PatternImage(kImageSize, 3);
    rig.LoadImage(image);

    EXPECT_TRUE(rig.Update());

    const auto requests = rig.LastCommandRequests();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (std::size_t i = 2; i < requests.size() && requests[i].command != isp::kLetGo; ++i) {
        seen.emplace_back(requests[i].command, requests[i].number);
    }
    EXPECT_EQ(seen, row.packets);

    // A resend keeps the data bytes of the packet it stands for; the chunk
    // that follows repeats them.
    for (std::size_t i = 3; i + 1 < requests.size(); ++i) {
        if (requests[i].command != isp::kResend) {
            continue;
        }
        const auto& failed = requests[i - 1];
        EXPECT_TRUE(std::equal(failed.payload.begin() + 8, failed.payload.end(),
                               requests[i].payload.begin() + 8));
        EXPECT_TRUE(std::equal(failed.payload.begin() + 8, failed.payload.end(),
                               requests[i + 1].payload.begin() + 8));
    }
    for (const char* text : row.traces) {
        EXPECT_TRUE(rig.report.Traced(text)) << text;
    }
    EXPECT_EQ(rig.FlashArea(0, kImageSize), image);
    EXPECT_TRUE(rig.ProtocolErrors().empty());
}

constexpr std::uint32_t C = isp::kContinue;
constexpr std::uint32_t R = isp::kResend;
constexpr std::uint32_t S = isp::kReadChecksum;

INSTANTIATE_TEST_SUITE_P(
    Update, RecoveredFaults,
    ::testing::Values(
        RecoveredCase{"ChecksumEcho",
                      {{FaultKind::Checksum, 5}},
                      {{C, 5}, {R, 7}, {C, 9}, {C, 11}, {C, 13}, {S, 15}},
                      {"Checksum error:", "Resend this packet"}},
        RecoveredCase{"ShortReply",
                      {{FaultKind::Short, 7}},
                      {{C, 5}, {C, 7}, {R, 9}, {C, 11}, {C, 13}, {S, 15}},
                      {"Wrong size:33 65", "Resend this packet"}},
        RecoveredCase{"SecondBadReplyForTheRepeatedChunk",
                      {{FaultKind::Checksum, 5}, {FaultKind::Short, 9}},
                      {{C, 5}, {R, 7}, {C, 9}, {R, 11}, {C, 13}, {C, 15}, {C, 17}, {S, 19}},
                      {"Resend this packet"}},
        RecoveredCase{"LastChunk",
                      {{FaultKind::Checksum, 9}},
                      {{C, 5}, {C, 7}, {C, 9}, {R, 11}, {C, 13}, {S, 15}},
                      {"Resend this packet"}},
        RecoveredCase{
            "StaleReplyDrained", {{FaultKind::Stale, 5}}, {{C, 5}, {C, 7}, {C, 9}, {S, 11}}, {}},
        RecoveredCase{"StaleReplyDuringErase",
                      {{FaultKind::Stale, 3}},
                      {{C, 5}, {C, 7}, {C, 9}, {S, 11}},
                      {"Erase success,sending next packet..."}}),
    test_support::RowName);

TEST(UpdateFaults, ChecksumErrorTraceListsTheReplyBackwardsAndTheRequestChecksum) {
    IspRig rig(WithFaults({{FaultKind::Checksum, 5}}));
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(kImageSize));
    ASSERT_TRUE(rig.Update());
    const auto line = std::find_if(rig.report.traces.begin(), rig.report.traces.end(),
                                   [](const auto& t) { return t.starts_with("Checksum error:"); });
    ASSERT_NE(line, rig.report.traces.end());
    // 65 bytes from index 64 down to 0, "gcksum=" and four digits, no time.
    EXPECT_EQ(line->size(), std::string("Checksum error:").size() + 65 * 3 + 7 + 5 + 2);
    EXPECT_TRUE(line->ends_with(" 00 gcksum=" + line->substr(line->size() - 7, 5) + "\r\n"));
    EXPECT_EQ(line->find('('), std::string::npos);
}

struct FailingCase {
    const char* name;
    std::vector<Fault> faults;
    IspFailure failure;
    const char* trace;
};

class FailingFaults : public ::testing::TestWithParam<FailingCase> {};

TEST_P(FailingFaults, UpdateEndsWithFailAndNoHang) {
    const FailingCase& row = GetParam();
    IspRig rig(WithFaults(row.faults));
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(kImageSize));

    EXPECT_FALSE(rig.Update());

    EXPECT_EQ(rig.session.LastFailure(), row.failure);
    EXPECT_TRUE(rig.report.Traced(row.trace)) << row.trace;
    EXPECT_TRUE(rig.report.Traced("Send fail:progress="));
    EXPECT_EQ(rig.report.outcomes, std::vector<bool>{false});
    EXPECT_EQ(rig.LetGoCount(), 0);
    EXPECT_TRUE(rig.ProtocolErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Update, FailingFaults,
                         ::testing::Values(FailingCase{"SilentSync",
                                                       {{FaultKind::Silent, 1}},
                                                       IspFailure::Timeout,
                                                       "Send sync packno cmd fail"},
                                           FailingCase{"SilentFirstPacket",
                                                       {{FaultKind::Silent, 3}},
                                                       IspFailure::Timeout,
                                                       "Time out[Read PENDING]"},
                                           FailingCase{"SilentContinuation",
                                                       {{FaultKind::Silent, 7}},
                                                       IspFailure::Timeout,
                                                       "Time out[Read PENDING]"},
                                           FailingCase{"BadEchoOnFirstPacket",
                                                       {{FaultKind::Checksum, 3}},
                                                       IspFailure::ChecksumEcho,
                                                       "Checksum error:"},
                                           FailingCase{
                                               "BadReplyToTheResend",
                                               {{FaultKind::Checksum, 5}, {FaultKind::Short, 7}},
                                               IspFailure::WrongSize,
                                               "Wrong size:"},
                                           FailingCase{"SilentChecksumRead",
                                                       {{FaultKind::Silent, 11}},
                                                       IspFailure::Timeout,
                                                       "Get checksum error"},
                                           FailingCase{"UnplugMidUpdate",
                                                       {{FaultKind::Unplug, 7}},
                                                       IspFailure::DeviceGone,
                                                       "3Failed to write data,error code:19"}),
                         test_support::RowName);

TEST(UpdateFaults, SilentContinuationReportsTheLastBar) {
    IspRig rig(WithFaults({{FaultKind::Silent, 7}}));
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(kImageSize));
    EXPECT_FALSE(rig.Update());
    // After packet 5: 104 of 200 bytes, 52 % of the way from 20 to 100.
    EXPECT_TRUE(rig.report.Traced("Send fail:progress=61%"));
}

TEST(UpdateFaults, AStaleReplyThenSilenceTimesOutWithoutAMessage) {
    // Stale and silent on one packet: the reply one behind, then nothing.
    IspRig rig(WithFaults({{FaultKind::Stale, 5}, {FaultKind::Silent, 5}}));
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(kImageSize));
    EXPECT_FALSE(rig.Update());
    EXPECT_EQ(rig.session.Link().LinkStatus(), kLinkTimeout);
    EXPECT_TRUE(rig.report.Traced("Time out[Read PENDING]"));
    EXPECT_TRUE(rig.report.messages.empty());
}

TEST(UpdateFaults, OnlyStaleRepliesUntilTheTimeOutShowTheTimeOutMessage) {
    // The erase ends so that the replies to the first data packet arrive at
    // the very end of its 20 s wait: the stale one is read first, when no
    // time is left for the right one.
    sim::SimLoaderSettings settings = WithFaults({{FaultKind::Stale, 3}});
    settings.erase = std::chrono::milliseconds(19999);
    IspRig rig(settings);
    ASSERT_TRUE(rig.Connect());
    rig.LoadImage(PatternImage(kImageSize));
    EXPECT_FALSE(rig.Update());
    EXPECT_TRUE(rig.report.Traced("Time out[Read] ("));
    EXPECT_EQ(rig.report.messages, std::vector<std::string>{"Time out////! / Error"});
    EXPECT_EQ(rig.session.Link().LinkStatus(), kLinkTimeout);
    EXPECT_EQ(rig.session.LastFailure(), IspFailure::Timeout);
}

TEST(UpdateFaults, RepliesLeftOverFromBeforeAreDroppedWhenACommandBegins) {
    IspRig rig;
    ASSERT_TRUE(rig.session.FindHidDevice());
    // A request whose reply nobody waited for, numbered as the next
    // command's first request will be, with another checksum.
    IspLink& link = rig.session.Link();
    link.BeginRequest(isp::kGetVersion);
    ASSERT_TRUE(link.WritePacket());
    rig.clock.SleepFor(std::chrono::milliseconds(50));

    ASSERT_TRUE(rig.session.BeginCommand(isp::kGetVersion));
    ASSERT_TRUE(rig.session.RunConnectSequence(rig.config.Load(), rig.layout, rig.images,
                                               rig.checksumStore));
    EXPECT_FALSE(rig.report.Traced("Checksum error:"));
}

} // namespace
} // namespace updater::test
