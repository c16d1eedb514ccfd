// What names an agent on the broker: --broker HOST[:PORT], NAME and the
// topics under tolvik/NAME/.
#include "AgentName.h"
#include "AgentTopics.h"
#include "BrokerAddress.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

namespace agent {
namespace {

using test_support::PrintTo;

// One row per --broker text. The host and port are compared only when valid is true, so the
// rejected rows fill them with "" and 0, which are not expected results.
struct AddressCase {
    const char* name;
    const char* text;
    // Passed to the parser beside the text. In these rows it decides the port only when the text
    // names none.
    bool tls;
    bool valid;
    const char* host;
    int port;
};

class BrokerAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(BrokerAddressTest, ParsesHostAndPort) {
    const AddressCase& c = GetParam();
    const auto address = ParseBrokerAddress(c.text, c.tls);
    // Must stay an ASSERT: a failed match ends the test here, before the lines below dereference
    // an optional that may be empty.
    ASSERT_EQ(address.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

// Without a port the default follows tls: "broker.studio" gives 1883 plain and 8883 with TLS,
// while "b:1883" keeps 1883 even with TLS. An IPv6 host needs brackets, which are stripped from
// the result ("[::1]:1884" gives "::1" and 1884), because the colons of a bare "::1" can't be told
// from the port separator. Ports 0 and 65536 lie just outside the range 1 to 65535, and a colon
// with nothing after it is refused rather than given the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokerAddressTest,
    testing::Values(AddressCase{"HostAlone", "broker.studio", false, true, "broker.studio", 1883},
                    AddressCase{"HostAloneTls", "broker.studio", true, true, "broker.studio", 8883},
                    AddressCase{"HostAndPort", "10.0.0.5:11883", false, true, "10.0.0.5", 11883},
                    AddressCase{"PortWinsOverTls", "b:1883", true, true, "b", 1883},
                    AddressCase{"BracketedV6", "[::1]:1884", false, true, "::1", 1884},
                    AddressCase{"BracketedV6NoPort", "[fe80::1]", false, true, "fe80::1", 1883},
                    AddressCase{"BareV6", "::1", false, false, "", 0},
                    AddressCase{"PortZero", "b:0", false, false, "", 0},
                    AddressCase{"PortTooBig", "b:65536", false, false, "", 0},
                    AddressCase{"PortNotNumber", "b:mqtt", false, false, "", 0},
                    AddressCase{"PortEmpty", "b:", false, false, "", 0},
                    AddressCase{"HostEmpty", ":1883", false, false, "", 0},
                    AddressCase{"Nothing", "", false, false, "", 0},
                    AddressCase{"UrlNotHost", "mqtt://b", false, false, "", 0}),
    test_support::RowName);

TEST(BrokerAddressText, PutsV6InBrackets) {
    // Text() puts the brackets back, so its result has the form the parser accepts. The extra
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ((BrokerAddress{"::1", 1883}.Text()), "[::1]:1883");
    EXPECT_EQ((BrokerAddress{"b.studio", 8883}.Text()), "b.studio:8883");
}

struct NameCase {
    const char* name;
    // A std::string rather than a literal, so that the length rows can build their text with a
    // repeat count.
    std::string text;
    bool usable;
};

class AgentNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(AgentNameTest, TakesOnlyTopicSafeNames) {
    // NameProblem returns a value only when something is wrong with the name, hence the negation.
    EXPECT_EQ(!NameProblem(GetParam().text).has_value(), GetParam().usable);
}

// 64 characters is the longest usable name and 65 is refused. A name fills exactly one topic
// level, so '/' would add a level, and '+' and '#' are wildcards in MQTT subscriptions.
INSTANTIATE_TEST_SUITE_P(Cases, AgentNameTest,
                         testing::Values(NameCase{"Plain", "rack3-box1", true},
                                         NameCase{"Dotted", "host.studio_a", true},
                                         NameCase{"Longest", std::string(64, 'n'), true},
                                         NameCase{"TooLong", std::string(65, 'n'), false},
                                         NameCase{"Empty", "", false},
                                         NameCase{"LevelSeparator", "rack/box", false},
                                         NameCase{"SingleWildcard", "box+", false},
                                         NameCase{"MultiWildcard", "box#", false},
                                         NameCase{"Space", "box 1", false},
                                         NameCase{"SystemTopic", "$SYS", false}),
                         test_support::RowName);

TEST(AgentNameDefault, HostNameMadeTopicSafe) {
    EXPECT_EQ(NameFromHostName("studio-a.example"), "studio-a.example");
    // The space and the plus each become one '-', while the dots and the dash in the name above
    // are kept.
    EXPECT_EQ(NameFromHostName("weird host+1"), "weird-host-1");
    // Cut to the 64 characters a name may have; an empty host name falls back to a fixed one.
    EXPECT_EQ(NameFromHostName(std::string(80, 'h')), std::string(64, 'h'));
    EXPECT_EQ(NameFromHostName(""), "tolvik");
    // The result depends on the machine running the test, so only its usability is checked, not
    // its text.
    EXPECT_FALSE(NameProblem(DefaultAgentName()).has_value());
}

TEST(AgentTopics, LiveUnderTheName) {
    const AgentTopics topics("rack3");
    EXPECT_EQ(topics.ClientId(), "tessivar-rack3");
    EXPECT_EQ(topics.Status(), "tolvik/rack3/status");
    EXPECT_EQ(topics.Info(), "tolvik/rack3/info");
    EXPECT_EQ(topics.Error(), "tolvik/rack3/error");
    EXPECT_EQ(topics.State("audio.mute"), "tolvik/rack3/state/audio.mute");
    EXPECT_EQ(topics.Set("audio.mute"), "tolvik/rack3/set/audio.mute");
    EXPECT_EQ(topics.Command("reset"), "tolvik/rack3/command/reset");
    // '+' matches a single level, so this subscription receives a set only if its key contains no
    // '/'.
    EXPECT_EQ(topics.AllSets(), "tolvik/rack3/set/+");
    EXPECT_EQ(topics.AllCommands(), "tolvik/rack3/command/+");
    EXPECT_EQ(topics.Tree(), "tolvik/rack3/#");
}

// What panels, benches and tests subscribe to across the fleet, and the
// presets' topics beside the agents' trees (the shipped ACL grants these).
TEST(AgentTopics, SpanTheFleetAndThePresets) {
    // EveryAgent() has '+' where the name stands, which NameProblem would refuse as an agent's
    // name; the result is for subscribing, not for publishing.
    EXPECT_EQ(AgentTopics::EveryAgent().Status(), "tolvik/+/status");
    EXPECT_EQ(AgentTopics::EveryAgent().State("+"), "tolvik/+/state/+");
    EXPECT_EQ(AgentTopics::EveryTopic(), "tolvik/#");
    // Presets have a root of their own, so a subscription to "tolvik/#" does not receive them.
    EXPECT_EQ(AgentTopics::Preset("studio"), "tolvik-presets/studio");
    EXPECT_EQ(AgentTopics::EveryPreset(), "tolvik-presets/+");
}

// Every topic an agent builds reads back as what it is, whose and of what.
TEST(AgentTopics, ReadBackWhatTheyBuild) {
    using Kind = FleetTopic::Kind;
    const AgentTopics topics("rack3");
    // item is the last level of a state, set or command topic and empty for the other kinds; rest
    // is everything after "tolvik/rack3/", so "tolvik/rack3/set/audio.mute" gives "audio.mute" and
    // "set/audio.mute".
    const struct {
        std::string topic;
        Kind kind;
        std::string item;
        std::string rest;
    } rows[] = {
        {topics.Status(), Kind::Status, "", "status"},
        {topics.Info(), Kind::Info, "", "info"},
        {topics.Error(), Kind::Error, "", "error"},
        {topics.Changes(), Kind::Changes, "", "changes"},
        {topics.Keys(), Kind::Keys, "", "keys"},
        {topics.Lock(), Kind::Lock, "", "lock"},
        {topics.State("audio.mute"), Kind::State, "audio.mute", "state/audio.mute"},
        {topics.Set("audio.mute"), Kind::Set, "audio.mute", "set/audio.mute"},
        {topics.Command("reset"), Kind::Command, "reset", "command/reset"},
        {topics.Ping(), Kind::Ping, "", "presence/ping"},
        {topics.Pong(), Kind::Pong, "", "presence/pong"},
    };
    for (const auto& row : rows) {
        const auto parsed = ParseTopic(row.topic);
        ASSERT_TRUE(parsed.has_value()) << row.topic;
        EXPECT_EQ(parsed->kind, row.kind) << row.topic;
        EXPECT_EQ(parsed->name, "rack3") << row.topic;
        EXPECT_EQ(parsed->item, row.item) << row.topic;
        EXPECT_EQ(parsed->rest, row.rest) << row.topic;
    }
    const auto preset = ParseTopic(AgentTopics::Preset("studio"));
    ASSERT_TRUE(preset.has_value());
    EXPECT_EQ(preset->kind, Kind::Preset);
    // For a preset, name holds the preset's name, where an agent's topic has the agent's.
    EXPECT_EQ(preset->name, "studio");
}

TEST(AgentTopics, ReadNothingFromATopicOutsideTheTree) {
    // These cover missing, empty and surplus levels, unknown words and foreign roots.
    // "tolvikx/rack3/status" shows that the root must match as a whole level, not as a prefix.
    for (const char* topic :
         {"", "tolvik", "tolvik/rack3", "tolvik//status", "tolvik/rack3/", "tolvik/rack3/status/x",
          "tolvik/rack3/bogus", "tolvik/rack3/state", "tolvik/rack3/state/",
          "tolvik/rack3/state/a/b", "tolvik/rack3/presence/hello", "tolvik/rack3/info/x/y/z",
          "other/rack3/status", "tolvik-presets", "tolvik-presets/", "tolvik-presets/a/b",
          "tolvikx/rack3/status"}) {
        EXPECT_EQ(ParseTopic(topic), std::nullopt) << topic;
    }
}

TEST(AgentTopics, FindTheKeyOfASetAndNothingElse) {
    const AgentTopics topics("rack3");
    EXPECT_EQ(topics.KeyOfSet("tolvik/rack3/set/video.output-format"), "video.output-format");
    EXPECT_EQ(topics.KeyOfSet("tolvik/rack3/set/"), std::nullopt);
    EXPECT_EQ(topics.KeyOfSet("tolvik/rack3/set/a/b"), std::nullopt);
    // "rack3" is a prefix of "rack30", so the comparison has to include the '/' after the name, or
    // this agent would take another box's sets.
    EXPECT_EQ(topics.KeyOfSet("tolvik/rack30/set/audio.mute"), std::nullopt);
    EXPECT_EQ(topics.KeyOfSet("tolvik/rack3/state/audio.mute"), std::nullopt);
    EXPECT_EQ(topics.CommandOf("tolvik/rack3/command/reset"), "reset");
    // Each reader accepts only its own branch: a set topic yields no command, just as the state
    // topic above yields no key.
    EXPECT_EQ(topics.CommandOf("tolvik/rack3/set/reset"), std::nullopt);
}

} // namespace
} // namespace agent
