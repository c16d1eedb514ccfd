// Whether NAME is free, asked through a real broker before an agent takes it.
#include "NameClaim.h"

#include "BrokerClient.h"
#include "MosquittoBroker.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace agent {
namespace {

using namespace std::chrono_literals;
using test_support::BrokerClient;
using test_support::MosquittoBroker;
using test_support::TempFolder;

SessionOptions Broker(int port) {
    SessionOptions options;
    options.host = "127.0.0.1";
    options.port = port;
    options.reconnectMin = 50ms;
    return options;
}

// Short enough for a test: a stale status costs this long.
ClaimTimeouts Timeouts() {
    return {5000ms, 300ms};
}

class NameClaimTest : public testing::Test {
protected:
    TempFolder folder;
    MosquittoBroker broker{folder.Path()};
    AgentTopics topics{"rack3"};
};

TEST_F(NameClaimTest, FreeWhenNoAgentEverServedIt) {
    EXPECT_EQ(ClaimName(Broker(broker.Port()), topics, Timeouts()).outcome,
              NameClaim::Outcome::Free);
}

TEST_F(NameClaimTest, FreeWhenTheLastAgentSaidOffline) {
    BrokerClient client(broker.Port());
    ASSERT_TRUE(client.Publish(topics.Status(), "offline", true));
    // With an answer time-out far longer than a test may take, only the
    // offline status can have made the claim end.
    EXPECT_EQ(ClaimName(Broker(broker.Port()), topics, {5000ms, 3600000ms}).outcome,
              NameClaim::Outcome::Free);
}

TEST_F(NameClaimTest, FreeWhenAnOnlineStatusIsLeftWithNobodyAnswering) {
    BrokerClient client(broker.Port());
    ASSERT_TRUE(client.Publish(topics.Status(), "online", true));
    EXPECT_EQ(ClaimName(Broker(broker.Port()), topics, Timeouts()).outcome,
              NameClaim::Outcome::Free);
}

TEST_F(NameClaimTest, TakenWhenTheServingAgentAnswers) {
    BrokerClient client(broker.Port());
    ASSERT_TRUE(client.Publish(topics.Status(), "no-box", true));
    // The serving agent's side of the exchange: a pong for every ping.
    SessionOptions options = Broker(broker.Port());
    options.clientId = topics.ClientId();
    MqttSession* self = nullptr;
    SessionHandlers handlers;
    handlers.connected = [&self, this] {
        self->Subscribe(topics.Ping());
        // The broker takes the subscription before this: once it is seen,
        // pings reach the serving side.
        self->Publish("test/ready", "1", false);
    };
    handlers.message = [&self, this](const MqttMessage& ping) {
        self->Publish(topics.Pong(), PongFor(ping.payload), false);
    };
    MqttSession serving(options, handlers);
    self = &serving;
    ASSERT_TRUE(client.Subscribe("test/ready"));
    serving.Start();
    ASSERT_TRUE(client.WaitFor("test/ready", "1"));

    const NameClaim claim = ClaimName(Broker(broker.Port()), topics, {5000ms, 3600000ms});
    EXPECT_EQ(claim.outcome, NameClaim::Outcome::Taken);
    EXPECT_NE(claim.detail.find("process " + std::to_string(::getpid())), std::string::npos)
        << claim.detail;
}

TEST_F(NameClaimTest, AnotherNamesAgentDoesNotCount) {
    BrokerClient client(broker.Port());
    ASSERT_TRUE(client.Publish(AgentTopics("rack4").Status(), "online", true));
    EXPECT_EQ(ClaimName(Broker(broker.Port()), topics, {5000ms, 3600000ms}).outcome,
              NameClaim::Outcome::Free);
}

TEST(NameClaimBroker, NoBrokerListening) {
    const NameClaim claim =
        ClaimName(Broker(test_support::FreeLocalPort()), AgentTopics("rack3"), Timeouts());
    EXPECT_EQ(claim.outcome, NameClaim::Outcome::BrokerUnreachable);
    EXPECT_NE(claim.detail.find("refused"), std::string::npos) << claim.detail;
}

TEST(NameClaimBroker, LoginRefused) {
    TempFolder folder;
    test_support::BrokerSetup setup;
    setup.users = {{"studio", "right"}};
    MosquittoBroker broker(folder.Path(), setup);
    SessionOptions options = Broker(broker.Port());
    options.credentials = BrokerCredentials{"studio", "wrong"};
    const NameClaim claim = ClaimName(options, AgentTopics("rack3"), Timeouts());
    EXPECT_EQ(claim.outcome, NameClaim::Outcome::BrokerUnreachable);
    EXPECT_NE(claim.detail.find("authori"), std::string::npos) << claim.detail;
}

} // namespace
} // namespace agent
