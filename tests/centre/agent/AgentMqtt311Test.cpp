// A broker that speaks only MQTT 3.1.1 (aedes): the session asks in MQTT 5,
// falls back to 3.1.1 when the broker refuses it, and keeps to 5 when told
// to; the agent serves the box over it as over an MQTT 5 broker.
#include "AgentTopics.h"
#include "MqttSession.h"
#include "SettingsBox.h"

#include "AedesBroker.h"
#include "BrokerClient.h"
#include "HandlerLog.h"
#include "RunningAgent.h"
#include "TreldaSim.h"

#include <gtest/gtest.h>

namespace agent {
namespace {

using namespace std::chrono_literals;
using test_support::AedesBroker;
using test_support::BrokerClient;

class Mqtt311 : public testing::Test {
protected:
    SessionOptions Options(MqttVersion version) const {
        SessionOptions options;
        options.host = "127.0.0.1";
        options.port = broker.Port();
        options.clientId = "v311-test";
        options.version = version;
        options.reconnectMin = 100ms;
        options.reconnectMax = 200ms;
        return options;
    }

    AedesBroker broker;
};

TEST_F(Mqtt311, TheSessionFallsBackWhenTheBrokerRefusesMqtt5) {
    test::HandlerLog log;
    SessionOptions options = Options(MqttVersion::Automatic);
    options.keepSession = true; // MQTT 5's session expiry has no place in 3.1.1
    options.willTopic = "v311/will";
    options.willPayload = "gone";
    MqttSession session(options, log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitForConnects(1)) << broker.Output();
    EXPECT_EQ(session.Version(), MqttVersion::V311);
    // The refusal of MQTT 5 was no loss of the connection.
    EXPECT_EQ(log.Reasons(), std::vector<std::string>{});

    BrokerClient watcher(broker.Port(), BrokerClient::Protocol::V311);
    ASSERT_TRUE(watcher.Subscribe("v311/#"));
    ASSERT_TRUE(session.Publish("v311/hello", "world", false));
    EXPECT_TRUE(watcher.WaitFor("v311/hello", "world"));
}

TEST_F(Mqtt311, ASessionHeldToMqtt5SaysTheBrokerRefusedIt) {
    test::HandlerLog log;
    MqttSession session(Options(MqttVersion::V5), log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitForDisconnects(1));
    EXPECT_EQ(log.Connects(), 0);
    EXPECT_EQ(log.Reasons().front(), "Unsupported Protocol Version");
}

TEST_F(Mqtt311, TheAgentServesTheBoxOverIt) {
    trelda_sim::Reset();
    BrokerClient watcher(broker.Port(), BrokerClient::Protocol::V311);
    ASSERT_TRUE(watcher.Subscribe(agent::AgentTopics::EveryTopic()));
    SettingsBox box;
    ServiceOptions options;
    options.broker.host = "127.0.0.1";
    options.broker.port = broker.Port();
    options.name = "rack7";
    options.pollInterval = 100ms;
    options.claim = {test_support::kMqttWait, 300ms};
    test::RunningAgent agent(box, options);
    const AgentTopics topics("rack7");
    ASSERT_TRUE(watcher.WaitFor(topics.Status(), "online")) << broker.Output();
    ASSERT_TRUE(test::AnswersPing(watcher, topics));
    EXPECT_TRUE(watcher.WaitFor(topics.State("audio.mute"), "OFF"));
    ASSERT_TRUE(watcher.Publish(topics.Set("audio.mute"), "ON"));
    EXPECT_TRUE(watcher.WaitFor(topics.State("audio.mute"), "ON"));
    EXPECT_EQ(agent.Stop().end, ServiceEnd::Stopped);
    EXPECT_TRUE(watcher.WaitFor(topics.Status(), "offline"));
}

} // namespace
} // namespace agent
