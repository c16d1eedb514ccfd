// Where discovery messages go for a NAME: the box's account may publish
// them under one ACL pattern (homeassistant/+/tolvik_NAME/+/config), while
// the ids a controller keeps its entities by stay as earlier versions made
// them, and the topics those versions used are cleared first.
#include "CaseNames.h"
#include "Discovery.h"
#include "SettingKeys.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace agent {
namespace {

using test_support::PrintTo;

// audio.mute, as the catalogue the program builds describes it.
const std::vector<const centre::settings::KeyInfo*> kMute{centre::settings::FindKey("audio.mute")};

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
    const auto messages = DiscoveryMessages(AgentTopics(row.agentName), kMute, {}, {});
    // Every entity of the box: the key's, the reset's and the lock's ("On air").
    const auto entities = [](const std::string& node) {
        return std::vector<std::string>{"homeassistant/select/" + node + "/audio_mute/config",
                                        "homeassistant/button/" + node + "/command_reset/config",
                                        "homeassistant/lock/" + node + "/lock/config"};
    };
    EXPECT_EQ(TopicsOf(messages, false), entities(row.node));
    EXPECT_EQ(TopicsOf(messages, true),
              row.clearsEarlier ? entities(row.idNode) : std::vector<std::string>{});
    // The clearing comes first: a controller never holds both at once.
    if (row.clearsEarlier) {
        EXPECT_TRUE(messages.front().payload.empty());
        EXPECT_FALSE(messages.back().payload.empty());
    }
    EXPECT_EQ(UniqueIdOf(messages.back()), row.idNode + "_lock");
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
