// The agent's change records on tolvik/NAME/changes, as a controller on the
// broker sees them: a set names its operator through the MQTT 5 user
// property `actor` (over MQTT 3.1.1 there is none), a reset is one record,
// and a change made at the box, not by the agent, comes via "box".
#include "AgentTopics.h"
#include "CaseNames.h"
#include "ChangeRecord.h"
#include "MqttActor.h"
#include "MqttSession.h"
#include "SettingsBox.h"

#include "AedesBroker.h"
#include "BrokerClient.h"
#include "HandlerLog.h"
#include "MosquittoBroker.h"
#include "RunningAgent.h"
#include "TempFolder.h"
#include "TreldaSim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace agent {
namespace {

using test_support::PrintTo;
using namespace std::chrono_literals;
using test::RunningAgent;
using test_support::BrokerClient;
using test_support::ReceivedMessage;

const AgentTopics kTopics("rack9");

struct Record {
    std::string key, from, to, by, via, time;
};

Record RecordOf(const std::string& payload) {
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
    const auto text = [&](const char* field) {
        return object.value(QLatin1String(field)).toString().toStdString();
    };
    return {text("key"), text("from"), text("to"), text("by"), text("via"), text("time")};
}

bool IsRecordTime(const std::string& time) {
    static const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    return iso.match(QString::fromStdString(time)).hasMatch();
}

// A controller as the panel is one: the session publishes with an actor.
SessionOptions ControllerOptions(int port, MqttVersion version) {
    SessionOptions options;
    options.host = "127.0.0.1";
    options.port = port;
    options.clientId = "changes-controller";
    options.version = version;
    options.reconnectMin = 100ms;
    options.reconnectMax = 200ms;
    return options;
}

ServiceOptions AgentOptions(int port) {
    ServiceOptions options;
    options.broker.host = "127.0.0.1";
    options.broker.port = port;
    options.name = kTopics.Name();
    options.pollInterval = 100ms;
    options.claim = {test_support::kMqttWait, 300ms};
    return options;
}

// The first change record of `key` the watcher received.
std::optional<Record> ChangeOf(BrokerClient& watcher, const std::string& key) {
    const auto message = watcher.WaitFor([&](const ReceivedMessage& m) {
        return m.topic == kTopics.Changes() && RecordOf(m.payload).key == key;
    });
    if (!message) {
        return std::nullopt;
    }
    EXPECT_FALSE(message->retained);
    return RecordOf(message->payload);
}

// The agent on a broker, a watcher of its topics and a controller session.
template <typename Broker> class Facility {
public:
    Facility(Broker& broker, MqttVersion version, BrokerClient::Protocol protocol)
        : watcher(broker.Port(), protocol),
          controller(ControllerOptions(broker.Port(), version), log.Handlers()) {
        trelda_sim::Reset();
        watcher.Subscribe(agent::AgentTopics::EveryTopic());
        agent = std::make_unique<RunningAgent>(box, AgentOptions(broker.Port()));
        controller.Start();
    }
    bool Ready() {
        return watcher.WaitFor(kTopics.Status(), "online") && test::AnswersPing(watcher, kTopics) &&
               log.WaitForConnects(1) && watcher.WaitFor(kTopics.State("audio.mute"), "OFF");
    }

    BrokerClient watcher;
    test::HandlerLog log;
    MqttSession controller;
    SettingsBox box;
    std::unique_ptr<RunningAgent> agent;
};

class AgentChanges : public testing::Test {
protected:
    test_support::TempFolder folder;
    test_support::MosquittoBroker broker{folder.Path()};
};

struct ActorCase {
    const char* name;
    std::string sent;     // the user property's value; empty: none sent
    std::string recorded; // what `by` says
};

class ActorOfASet : public AgentChanges, public testing::WithParamInterface<ActorCase> {};

TEST_P(ActorOfASet, ReachesTheChangeRecordBoundedAndPrintable) {
    Facility facility(broker, MqttVersion::V5, BrokerClient::Protocol::V5);
    ASSERT_TRUE(facility.Ready()) << broker.Output();
    ASSERT_TRUE(
        facility.controller.Publish(kTopics.Set("audio.mute"), "ON", false, 1, GetParam().sent));
    const auto record = ChangeOf(facility.watcher, "audio.mute");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->from, "OFF");
    EXPECT_EQ(record->to, "ON");
    EXPECT_EQ(record->by, GetParam().recorded);
    EXPECT_EQ(record->via, kViaMqtt);
    EXPECT_TRUE(IsRecordTime(record->time)) << record->time;
}

INSTANTIATE_TEST_SUITE_P(
    Actors, ActorOfASet,
    testing::Values(ActorCase{"Named", "alice", "alice"}, ActorCase{"NoActor", "", ""},
                    ActorCase{"LongestName", std::string(kMaxActorLength, 'a'),
                              std::string(kMaxActorLength, 'a')},
                    ActorCase{"TooLong", std::string(kMaxActorLength + 1, 'a'), ""},
                    ActorCase{"NotAscii", "\xC3\xA9lise", ""}, ActorCase{"Blank", "   ", ""}),
    test_support::RowName);

// What a sender's property may name; a broker may refuse some of these
// itself (mosquitto drops a client that sends control characters).
TEST(ActorName, IsPrintableAsciiOfBoundedLength) {
    EXPECT_EQ(ActorName("alice"), "alice");
    EXPECT_EQ(ActorName("o'hara <x>"), "o'hara <x>");
    EXPECT_EQ(ActorName("eve\x1b[2J"), "");
    EXPECT_EQ(ActorName("tab\tbed"), "");
    EXPECT_EQ(ActorName("del\x7F"), "");
    EXPECT_EQ(ActorName(std::string("nul\0x", 5)), "");
    EXPECT_EQ(ActorName(""), "");
}

TEST_F(AgentChanges, AResetIsOneRecordNamingItsOperator) {
    Facility facility(broker, MqttVersion::V5, BrokerClient::Protocol::V5);
    ASSERT_TRUE(facility.Ready()) << broker.Output();
    facility.watcher.Clear();
    ASSERT_TRUE(facility.controller.Publish(kTopics.Command("reset"), "reset", false, 1, "bob"));
    const auto record = ChangeOf(facility.watcher, "reset");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->by, "bob");
    EXPECT_EQ(record->via, kViaMqtt);
    // The box comes back with its values: no record for any of them.
    ASSERT_TRUE(facility.watcher.WaitFor(kTopics.Status(), "online"));
    ASSERT_TRUE(facility.watcher.WaitFor(kTopics.State("audio.mute"), "OFF"));
    EXPECT_EQ(facility.watcher.PayloadsOn(kTopics.Changes()).size(), 1u);
}

TEST_F(AgentChanges, AChangeAtTheBoxComesViaBoxWithNobodyNamed) {
    Facility facility(broker, MqttVersion::V5, BrokerClient::Protocol::V5);
    ASSERT_TRUE(facility.Ready()) << broker.Output();
    ASSERT_TRUE(facility.watcher.WaitForTopic(kTopics.State("picture.brightness")));
    const std::string before =
        facility.watcher.PayloadsOn(kTopics.State("picture.brightness")).back();
    // Changed behind the agent's back, as the window or the box's own
    // controls would.
    trelda_sim::ProcAmpValues picture = trelda_sim::ProcAmp();
    picture.brightness = 200;
    trelda_sim::SetProcAmp(picture);
    const auto record = ChangeOf(facility.watcher, "picture.brightness");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->from, before);
    EXPECT_EQ(record->to, "200");
    EXPECT_EQ(record->by, "");
    EXPECT_EQ(record->via, kViaBox);
}

TEST(AgentChangesMqtt311, TheActorIsAbsentOverMqtt311) {
    test_support::AedesBroker broker;
    Facility facility(broker, MqttVersion::V311, BrokerClient::Protocol::V311);
    ASSERT_TRUE(facility.Ready()) << broker.Output();
    ASSERT_TRUE(facility.controller.Publish(kTopics.Set("audio.mute"), "ON", false, 1, "alice"));
    const auto record = ChangeOf(facility.watcher, "audio.mute");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->to, "ON");
    EXPECT_EQ(record->by, "");
    EXPECT_EQ(record->via, kViaMqtt);
}

} // namespace
} // namespace agent
