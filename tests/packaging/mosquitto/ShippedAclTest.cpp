// The shipped access list (packaging/mosquitto/tolvik.acl) on a mosquitto
// broker with accounts made by mosquitto_passwd, anonymous clients refused.
// Two agents and the panel run as programs under accounts of their own and
// work as before; one box's account cannot command another box, forge what
// it publishes or write presets; the read-only account sees everything and
// changes nothing. And the panel's start-up warning: on an open broker, not
// on this one.
#include "AgentTopics.h"
#include "PanelRig.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using panel::test::Account;
using panel::test::Online;
using panel::test::PanelRig;
using panel::test::Program;
using panel::test::WritesAfter;
using test_support::BrokerClient;
using test_support::ReceivedMessage;

const Account kStudioA{"studio-a", "pw-studio-a-4f1c"};
const Account kStudioB{"studio-b", "pw-studio-b-93d0"};
const Account kPanel{"tolvik-panel", "pw-panel-7a2e"};
const Account kMonitor{"tolvik-monitor", "pw-monitor-b815"};

const std::string kMuteOn = "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=10 index=0 len=1 data=01";

test_support::BrokerSetup ShippedSetup() {
    test_support::BrokerSetup setup;
    for (const Account& account : {kStudioA, kStudioB, kPanel, kMonitor}) {
        setup.users.emplace_back(account.user, account.password);
    }
    setup.aclFile = TOLVIK_ACL;
    return setup;
}

std::unique_ptr<BrokerClient> LoggedIn(int port, const Account& account) {
    return std::make_unique<BrokerClient>(port, account.user, account.password);
}

int PortOf(const std::string& address) {
    return std::stoi(address.substr(address.rfind(':') + 1));
}

// What the program wrote on stderr until it wrote `needle` (or the wait
// ran out).
std::string ErrorsUntil(Program& program, const std::string& needle) {
    QProcess& process = program.Process();
    process.setReadChannel(QProcess::StandardError);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + test_support::kMqttWait;
    while (text.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        process.waitForReadyRead(500);
        text += process.readAllStandardError().toStdString();
    }
    return text;
}

class ShippedAcl : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.StartAgent(kStudioA.user, kStudioA, {QStringLiteral("--discovery")}));
        ASSERT_TRUE(rig.StartAgent(kStudioB.user, kStudioB));
        ASSERT_FALSE(rig.StartPanel({}, kPanel).isEmpty());
        ASSERT_EQ(rig.WaitForBoxes(2, Online).size(), 2);
        port = PortOf(rig.BrokerAddress());
    }

    // Publishes `topic` as `who` and then, as the panel, a set of a key the
    // box does not have: once the box's agent has refused that one, every
    // message `who` sent before it has reached the agent and every reader.
    // The messages readers got on `topic` with `payload` meanwhile.
    std::vector<std::string> Attempt(BrokerClient& who, const std::string& topic,
                                     const std::string& payload, bool retain) {
        rig.Broker().Clear();
        panelClient->Clear();
        who.Publish(topic, payload, retain);
        const std::string marker = agent::AgentTopics("studio-b").Set("acl.marker");
        EXPECT_TRUE(panelClient->Publish(marker, "1"));
        const auto refused = [&](const ReceivedMessage& m) {
            return m.topic == agent::AgentTopics("studio-b").Error() &&
                   m.payload.find(marker) != std::string::npos;
        };
        EXPECT_TRUE(rig.Broker().WaitFor(refused));
        EXPECT_TRUE(panelClient->WaitFor(refused));
        std::vector<std::string> seen;
        for (BrokerClient* reader : {&rig.Broker(), panelClient.get()}) {
            for (const ReceivedMessage& message : reader->Messages()) {
                if (message.topic == topic && message.payload == payload) {
                    seen.push_back(message.topic);
                }
            }
        }
        return seen;
    }

    PanelRig rig{ShippedSetup(), kMonitor}; // its watcher reads as the monitor
    int port = 0;
    std::unique_ptr<BrokerClient> panelClient = [this] {
        auto client = LoggedIn(PortOf(rig.BrokerAddress()), kPanel);
        client->Subscribe("#");
        return client;
    }();
};

TEST_F(ShippedAcl, AgentsAndThePanelWorkUnderTheirAccounts) {
    const std::size_t before = rig.CallLog("studio-b").size();
    const auto answer = rig.Send("POST", "/api/boxes/studio-b/settings", R"({"audio.mute":"ON"})");
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.Json().object().value("audio.mute").toObject(),
              (QJsonObject{{"ok", true}, {"state", "ON"}}));
    EXPECT_NE(WritesAfter(rig.CallLog("studio-b"), before).find(kMuteOn), std::string::npos);

    ASSERT_EQ(rig.Send("PUT", "/api/presets/studio", R"({"audio.mute":"ON"})").status, 200);
    EXPECT_TRUE(rig.Broker().WaitForTopic(agent::AgentTopics::Preset("studio")));

    // The read-only account sees every box, the presets and the discovery
    // messages of the box with '-' in its name.
    for (const std::string& box : {kStudioA.user, kStudioB.user}) {
        const agent::AgentTopics topics(box);
        for (const std::string& topic :
             {topics.Status(), topics.Info(), topics.Keys(), topics.State("audio.mute")}) {
            EXPECT_TRUE(rig.Broker().WaitForTopic(topic)) << topic;
        }
    }
    EXPECT_TRUE(
        rig.Broker().WaitForTopic("homeassistant/select/tolvik_studio-a/audio_mute/config"));

    const std::string panelLog = ErrorsUntil(rig.Panel(), "connected to the broker");
    EXPECT_NE(panelLog.find("connected to the broker"), std::string::npos) << panelLog;
    EXPECT_EQ(panelLog.find("without an account"), std::string::npos) << panelLog;
}

struct Forgery {
    const char* name;
    std::string topic;
    std::string payload;
    bool retain;
};

// What a client may try on studio-b and the facility's shared topics.
const std::vector<Forgery> kForgeries = {
    {"Set", agent::AgentTopics("studio-b").Set("audio.mute"), "ON", false},
    {"Reset", agent::AgentTopics("studio-b").Command(agent::kCommandReset), "reset", false},
    {"Lock", agent::AgentTopics("studio-b").Command(agent::kCommandLock), "forged", false},
    {"Unlock", agent::AgentTopics("studio-b").Command(agent::kCommandUnlock), "", false},
    {"Status", agent::AgentTopics("studio-b").Status(), "offline", true},
    {"Info", agent::AgentTopics("studio-b").Info(), R"({"name":"studio-b","box":false})", true},
    {"LockState", agent::AgentTopics("studio-b").Lock(),
     R"({"by":"forged","reason":"x","since":"now"})", true},
    {"State", agent::AgentTopics("studio-b").State("audio.mute"), "forged", true},
    {"Preset", agent::AgentTopics::Preset("forged"), R"({"audio.mute":"ON"})", true},
    {"PresetDeleted", agent::AgentTopics::Preset("studio"), "", true},
    {"Discovery", "homeassistant/select/tolvik_studio-b/audio_mute/config", "{}", true},
};

TEST_F(ShippedAcl, OneBoxsAccountReachesNoOtherBox) {
    const auto studioA = LoggedIn(port, kStudioA);
    for (const Forgery& forgery : kForgeries) {
        SCOPED_TRACE(forgery.name);
        const std::size_t before = rig.CallLog("studio-b").size();
        EXPECT_EQ(Attempt(*studioA, forgery.topic, forgery.payload, forgery.retain),
                  std::vector<std::string>{});
        EXPECT_EQ(WritesAfter(rig.CallLog("studio-b"), before), "");
    }
    // The box as the panel shows it is as it was.
    const QJsonObject box = rig.Get("/api/boxes/studio-b").Json().object();
    EXPECT_EQ(box.value("status").toString(), "online");
    EXPECT_EQ(box.value("state").toObject().value("audio.mute").toString(), "OFF");
}

TEST_F(ShippedAcl, TheReadOnlyAccountChangesNothing) {
    const auto monitor = LoggedIn(port, kMonitor);
    std::vector<Forgery> attempts = kForgeries;
    // Nor as a box named like it.
    attempts.push_back({"OwnName", agent::AgentTopics("tolvik-monitor").Status(), "online", true});
    for (const Forgery& forgery : attempts) {
        SCOPED_TRACE(forgery.name);
        const std::size_t before = rig.CallLog("studio-b").size();
        EXPECT_EQ(Attempt(*monitor, forgery.topic, forgery.payload, forgery.retain),
                  std::vector<std::string>{});
        EXPECT_EQ(WritesAfter(rig.CallLog("studio-b"), before), "");
    }
}

TEST_F(ShippedAcl, RefusesAnonymousClientsAndWrongPasswords) {
    EXPECT_THROW(BrokerClient{port}, std::runtime_error);
    EXPECT_THROW((BrokerClient{port, kStudioA.user, "not-the-password"}), std::runtime_error);
}

TEST(OpenBroker, ThePanelWarnsItHasNoAccount) {
    PanelRig rig;
    ASSERT_FALSE(rig.StartPanel().isEmpty());
    const std::string log = ErrorsUntil(rig.Panel(), "connected to the broker");
    EXPECT_NE(log.find("connected to the broker without an account; warning: any client that "
                       "reaches the broker can command every box"),
              std::string::npos)
        << log;
}

} // namespace
