// Where discovery messages go for a NAME: the box's account may publish
// them under one ACL pattern (homeassistant/+/tolvik_NAME/+/config), while
// the ids a controller keeps its entities by stay as earlier versions made
// them, and the topics those versions used are cleared first.
#include "CaseNames.h"
#include "Discovery.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace agent {
namespace {

using test_support::PrintTo;

const std::vector<KeyDescription> kMute = {
    {"audio.mute", "Mute", KeyDescription::Kind::Choice, true, {"OFF", "ON"}, 0, 0}};

std::vector<std::string> TopicsOf(const std::vector<DiscoveryMessage>& messages, bool cleared) {
    std::vector<std::string> topics;
    for (const DiscoveryMessage& message : messages) {
        if (message.payload.empty() == cleared) {
            topics.push_back(message.topic);
        }
    }
    return topics;
}

std::string UniqueIdOf(const DiscoveryMessage& message) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(message.payload))
        .object()
        .value(QStringLiteral("unique_id"))
        .toString()
        .toStdString();
}

struct NameCase {
    const char* name;
    std::string agentName;
    std::string node;   // in the topics now
    std::string idNode; // in the ids, as before
    bool clearsEarlier; // earlier versions used other topics
};

class DiscoveryTopics : public testing::TestWithParam<NameCase> {};

TEST_P(DiscoveryTopics, FollowTheNameAndKeepTheIds) {
    const NameCase& row = GetParam();
    const auto messages = DiscoveryMessages(AgentTopics(row.agentName), kMute, {});
    const std::string now = "homeassistant/select/" + row.node + "/audio_mute/config";
    const std::string before = "homeassistant/select/" + row.idNode + "/audio_mute/config";
    EXPECT_EQ(TopicsOf(messages, false),
              (std::vector<std::string>{now, "homeassistant/button/" + row.node +
                                                 "/command_reset/config"}));
    EXPECT_EQ(TopicsOf(messages, true),
              row.clearsEarlier
                  ? (std::vector<std::string>{before, "homeassistant/button/" + row.idNode +
                                                          "/command_reset/config"})
                  : std::vector<std::string>{});
    // The clearing comes first: a controller never holds both at once.
    if (row.clearsEarlier) {
        EXPECT_TRUE(messages.front().payload.empty());
        EXPECT_FALSE(messages.back().payload.empty());
    }
    EXPECT_EQ(UniqueIdOf(messages.back()), row.idNode + "_command_reset");
}

INSTANTIATE_TEST_SUITE_P(
    Names, DiscoveryTopics,
    testing::Values(NameCase{"Plain", "rack3", "tolvik_rack3", "tolvik_rack3", false},
                    NameCase{"Underscore", "rack_3", "tolvik_rack_3", "tolvik_rack_3", false},
                    NameCase{"Hyphen", "studio-a", "tolvik_studio-a", "tolvik_studio_a", true},
                    // A controller takes no '.' in a topic: as before.
                    NameCase{"Dot", "box.1", "tolvik_box_1", "tolvik_box_1", false}),
    test_support::RowName);

} // namespace
} // namespace agent
