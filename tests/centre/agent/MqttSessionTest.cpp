// The agent's MQTT connection against a real mosquitto on 127.0.0.1: its
// will, its reconnection after a broker restart with what was published
// meanwhile, a refused login, and the stop when its client id is taken.
#include "MqttSession.h"

#include "BrokerClient.h"
#include "HandlerLog.h"
#include "MosquittoBroker.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace agent {
namespace {

using namespace std::chrono_literals;
using test::HandlerLog;
using test_support::BrokerClient;
using test_support::MosquittoBroker;
using test_support::TempFolder;

SessionOptions Options(const MosquittoBroker& broker, const std::string& id) {
    SessionOptions options;
    options.host = "127.0.0.1";
    options.port = broker.Port();
    options.clientId = id;
    options.reconnectMin = 50ms;
    options.reconnectMax = 200ms;
    return options;
}

TEST(MqttSession, BrokerPublishesTheWillWhenTheConnectionDiesAndNotAfterAStop) {
    TempFolder folder;
    MosquittoBroker broker(folder.Path());
    BrokerClient watcher(broker.Port());
    ASSERT_TRUE(watcher.Subscribe("will/#"));

    SessionOptions options = Options(broker, "will-test");
    options.willTopic = "will/died";
    options.willPayload = "offline";
    {
        HandlerLog log;
        MqttSession stopped(options, log.Handlers());
        stopped.Start();
        ASSERT_TRUE(log.WaitForConnects(1));
        stopped.Stop();
    }
    // The same client again, then taken over: the broker drops the old
    // connection without a goodbye and sends its will.
    HandlerLog log;
    MqttSession session(options, log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitForConnects(1));
    HandlerLog otherLog;
    SessionOptions other = Options(broker, "will-test");
    MqttSession taker(other, otherLog.Handlers());
    taker.Start();
    ASSERT_TRUE(watcher.WaitFor("will/died", "offline"));
    EXPECT_EQ(watcher.PayloadsOn("will/died").size(), 1u);
}

TEST(MqttSession, EndsWhenAskedNotToReconnect) {
    TempFolder folder;
    MosquittoBroker broker(folder.Path());
    HandlerLog firstLog;
    SessionHandlers handlers = firstLog.Handlers();
    handlers.reconnecting = firstLog.Reconnecting(false);
    MqttSession first(Options(broker, "same-id"), handlers);
    first.Start();
    ASSERT_TRUE(firstLog.WaitForConnects(1));

    // Another client with the same id pushes the first one off.
    HandlerLog secondLog;
    MqttSession second(Options(broker, "same-id"), secondLog.Handlers());
    second.Start();
    ASSERT_TRUE(secondLog.WaitForConnects(1));
    ASSERT_TRUE(firstLog.WaitForDisconnects(1));
    ASSERT_TRUE(firstLog.WaitForQuestions(1));

    // The first one ended: the second keeps the id.
    first.Stop(); // joins the network thread
    BrokerClient probe(broker.Port());
    ASSERT_TRUE(probe.Subscribe("probe/x"));
    ASSERT_TRUE(probe.Publish("probe/x", "1"));
    EXPECT_TRUE(probe.WaitFor("probe/x", "1"));
    EXPECT_EQ(firstLog.Connects(), 1);
    EXPECT_TRUE(second.IsConnected());
    EXPECT_EQ(secondLog.Codes().size(), 0u);
}

TEST(MqttSession, ReconnectsAfterABrokerRestartAndSendsWhatWasQueued) {
    TempFolder folder;
    MosquittoBroker broker(folder.Path());
    HandlerLog log;
    MqttSession session(Options(broker, "restart-test"), log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitForConnects(1));

    broker.Stop();
    ASSERT_TRUE(log.WaitForDisconnects(1));
    EXPECT_FALSE(session.IsConnected());
    // Published while the broker is gone: kept and sent on reconnection.
    EXPECT_TRUE(session.Publish("queued/while-down", "kept", true));

    ASSERT_TRUE(broker.Start()) << broker.Output();
    ASSERT_TRUE(log.WaitForConnects(2));
    EXPECT_TRUE(session.Flush(test_support::kMqttWait));
    BrokerClient watcher(broker.Port());
    ASSERT_TRUE(watcher.Subscribe("queued/#"));
    EXPECT_TRUE(watcher.WaitFor("queued/while-down", "kept"));
}

TEST(MqttSession, SubscribesAndReceives) {
    TempFolder folder;
    MosquittoBroker broker(folder.Path());
    HandlerLog log;
    MqttSession session(Options(broker, "receiver"), log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitForConnects(1));
    ASSERT_TRUE(session.Subscribe("in/+"));
    // The subscription reaches the broker before the flush returns.
    ASSERT_TRUE(session.Publish("in/marker", "m", false));
    ASSERT_TRUE(log.WaitForMessage("in/marker"));

    BrokerClient sender(broker.Port());
    ASSERT_TRUE(sender.Publish("in/hello", "world"));
    EXPECT_TRUE(log.WaitForMessage("in/hello"));
}

TEST(MqttSession, RefusedLoginIsReportedWithTheBrokersReason) {
    TempFolder folder;
    test_support::BrokerSetup setup;
    setup.users = {{"studio", "right"}};
    MosquittoBroker broker(folder.Path(), setup);
    SessionOptions options = Options(broker, "refused");
    options.credentials = BrokerCredentials{"studio", "wrong"};
    HandlerLog log;
    MqttSession session(options, log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitForDisconnects(1));
    EXPECT_EQ(log.Connects(), 0);
    EXPECT_NE(log.Reasons().front().find("authori"), std::string::npos) << log.Reasons().front();
}

TEST(MqttSession, UnreadableCaFileIsRefusedAtOnce) {
    SessionOptions options;
    options.host = "127.0.0.1";
    options.clientId = "tls";
    options.caFile = "/nonexistent/ca.pem";
    EXPECT_THROW(MqttSession(options, {}), MqttSetupError);
}

} // namespace
} // namespace agent

namespace agent {
namespace {

// TLS: the broker's certificate is checked against the CA file given, and
// its name against the host connected to.
class MqttSessionTls : public testing::Test {
protected:
    TempFolder folder;
    test_support::TestCertificates trusted = test_support::MakeTestCertificates(folder.Path());
    MosquittoBroker broker{folder.Path(), Setup()};

    test_support::BrokerSetup Setup() const {
        test_support::BrokerSetup setup;
        setup.certFile = trusted.certFile;
        setup.keyFile = trusted.keyFile;
        return setup;
    }
};

TEST_F(MqttSessionTls, ConnectsWhenTheBrokersCertificateIsFromTheCa) {
    SessionOptions options = Options(broker, "tls-good");
    options.caFile = trusted.caFile.string();
    HandlerLog log;
    MqttSession session(options, log.Handlers());
    session.Start();
    EXPECT_TRUE(log.WaitForConnects(1)) << broker.Output();
}

TEST_F(MqttSessionTls, RefusesABrokerWhoseCertificateIsFromAnotherCa) {
    const auto other = test_support::MakeTestCertificates(folder.Path(), "other");
    SessionOptions options = Options(broker, "tls-bad");
    options.caFile = other.caFile.string();
    HandlerLog log;
    MqttSession session(options, log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitForDisconnects(1));
    EXPECT_EQ(log.Connects(), 0);
    const std::string reason = log.Reasons().front();
    EXPECT_NE(reason.find("not signed by a certificate authority in " + other.caFile.string()),
              std::string::npos)
        << reason;
}

TEST_F(MqttSessionTls, RefusesABrokerWhoseCertificateIsForAnotherHost) {
    // The certificate is made out to 127.0.0.1; "localhost" reaches the same
    // broker under a name the certificate does not give.
    SessionOptions options = Options(broker, "tls-name");
    options.host = "localhost";
    options.caFile = trusted.caFile.string();
    HandlerLog log;
    MqttSession session(options, log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitForDisconnects(1));
    EXPECT_EQ(log.Connects(), 0);
    const std::string reason = log.Reasons().front();
    EXPECT_NE(reason.find("not made out to localhost"), std::string::npos) << reason;
}

TEST_F(MqttSessionTls, SaysWhyACaFileCannotBeUsed) {
    const struct {
        std::filesystem::path file;
        const char* says;
    } cases[] = {
        {folder.Path() / "missing.pem", "No such file or directory"},
        {folder.Write("empty.pem", "not a certificate\n"), "holds no usable certificate"},
    };
    for (const auto& c : cases) {
        SessionOptions options = Options(broker, "tls-file");
        options.caFile = c.file.string();
        try {
            MqttSession session(options, {});
            ADD_FAILURE() << c.file << " was taken";
        } catch (const MqttSetupError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(c.file.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

} // namespace
} // namespace agent
