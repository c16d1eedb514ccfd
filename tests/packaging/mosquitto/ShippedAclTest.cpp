// The shipped access list (packaging/mosquitto/tolvik.acl) and broker
// configuration (tolvik.conf, less its listener and file paths) on a
// mosquitto broker with accounts made by mosquitto_passwd, anonymous clients
// refused.
// Two agents and the panel run as programs under accounts of their own and
// work as before; one box's account cannot command another box, forge what
// it publishes or write presets, nor take an agent's client id; the
// read-only account sees everything and changes nothing. And the panel's start-up warning: on an
// open broker, not on this one.
#include "AgentTopics.h"
#include "PanelRig.h"
#include "TempFolder.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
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
// The test's own controller and watcher, beside the panel program and the
// monitor's client: the broker holds one connection per account, so they
// have a second panel's and a second monitor's accounts.
const Account kSecondPanel{"tolvik-panel-2", "pw-panel-2-c41d"};
const Account kSecondMonitor{"tolvik-monitor-2", "pw-monitor-2-09ae"};

const std::string kMuteOn = "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=10 index=0 len=1 data=01";

// The settings of the shipped tolvik.conf but those the test's broker has
// of its own: its listener on 127.0.0.1 and its files.
std::vector<std::string> ShippedSettings() {
    const std::set<std::string> ownSettings = {"listener", "certfile", "keyfile", "password_file",
                                               "acl_file"};
    std::vector<std::string> settings;
    std::ifstream config(TOLVIK_CONF);
    for (std::string line; std::getline(config, line);) {
        std::string name;
        std::istringstream(line) >> name;
        if (!name.empty() && name[0] != '#' && !ownSettings.contains(name)) {
            settings.push_back(line);
        }
    }
    return settings;
}

// The block of the access list for `account`, with its name as `copy`'s.
std::string BlockCopy(const std::string& acl, const Account& account, const Account& copy) {
    const auto start = acl.find("user " + account.user + "\n");
    std::string block = acl.substr(start, acl.find("\n\n", start) - start);
    for (auto at = block.find(account.user); at != std::string::npos;
         at = block.find(account.user, at + copy.user.size())) {
        block.replace(at, account.user.size(), copy.user);
    }
    return block + "\n";
}

// The shipped access list in `folder`, with copies of the panel's and the
// monitor's blocks for the second accounts, as the list says to make them.
std::filesystem::path AclWithSecondAccounts(const std::filesystem::path& folder) {
    const std::string acl = test_support::ReadBytes(TOLVIK_ACL);
    const std::filesystem::path file = folder / "tolvik.acl";
    test_support::WriteBytes(file, acl + "\n" + BlockCopy(acl, kPanel, kSecondPanel) + "\n" +
                                       BlockCopy(acl, kMonitor, kSecondMonitor));
    return file;
}

test_support::BrokerSetup ShippedSetup(const std::filesystem::path& folder) {
    test_support::BrokerSetup setup;
    for (const Account& account :
         {kStudioA, kStudioB, kPanel, kSecondPanel, kMonitor, kSecondMonitor}) {
        setup.users.emplace_back(account.user, account.password);
    }
    setup.aclFile = AclWithSecondAccounts(folder);
    setup.settings = ShippedSettings();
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
        HeardByStudioB();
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

    // Once studio-b's agent has refused a set of a key the box does not
    // have, sent now by the panel, it has had every message sent before it,
    // and every reader has had what the agent published meanwhile.
    void HeardByStudioB() {
        const std::string marker = agent::AgentTopics("studio-b").Set("acl.marker");
        EXPECT_TRUE(panelClient->Publish(marker, "1"));
        const auto refused = [&](const ReceivedMessage& m) {
            return m.topic == agent::AgentTopics("studio-b").Error() &&
                   m.payload.find(marker) != std::string::npos;
        };
        EXPECT_TRUE(rig.Broker().WaitFor(refused));
        EXPECT_TRUE(panelClient->WaitFor(refused));
    }

    test_support::TempFolder aclFolder;
    // Its watcher reads as the second monitor.
    PanelRig rig{ShippedSetup(aclFolder.Path()), kSecondMonitor};
    int port = 0;
    std::unique_ptr<BrokerClient> panelClient = [this] {
        auto client = LoggedIn(PortOf(rig.BrokerAddress()), kSecondPanel);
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

struct ClientIdTheft {
    const char* name;
    Account account;
    std::string clientId;
};

// The broker gives every connection its account's name as client id: an
// agent's own, asked for by another account, pushes nobody off.
TEST_F(ShippedAcl, NoOtherAccountTakesAnAgentsClientId) {
    const std::string status = agent::AgentTopics("studio-b").Status();
    for (const ClientIdTheft& theft :
         {ClientIdTheft{"MonitorAsTheAgent", kMonitor, agent::AgentTopics("studio-b").ClientId()},
          ClientIdTheft{"MonitorAsTheAccount", kMonitor, "studio-b"}}) {
        SCOPED_TRACE(theft.name);
        rig.Broker().Clear();
        panelClient->Clear();
        BrokerClient thief(port, theft.account.user, theft.account.password, theft.clientId);
        HeardByStudioB();
        EXPECT_EQ(rig.Broker().PayloadsOn(status), std::vector<std::string>{});
    }
    EXPECT_EQ(rig.Get("/api/boxes/studio-b").Json().object().value("status").toString(), "online");
}

// A second agent for studio-a under studio-a's account cannot ask without
// pushing the first off (one connection per account); the first comes back
// and the newcomer gives way (exit 3) instead of taking studio-a over.
TEST_F(ShippedAcl, ASecondAgentUnderABoxsAccountGivesWayToTheFirst) {
    QProcessEnvironment env = panel::test::ProgramEnvironment();
    const auto inRig = [&](const std::string& name) {
        return QString::fromStdString((rig.Folder() / name).string());
    };
    env.insert(QStringLiteral("TRELDA_SIM_STATE"), inRig("second.ini"));
    env.insert(QStringLiteral("TRELDA_SIM_LOG"), inRig("second.log"));
    env.insert(QStringLiteral("STATE_DIRECTORY"), inRig("second-state"));
    env.insert(QStringLiteral("TESSIVAR_MQTT_USERNAME"), QString::fromStdString(kStudioA.user));
    env.insert(QStringLiteral("TESSIVAR_MQTT_PASSWORD"), QString::fromStdString(kStudioA.password));
    Program second({QStringLiteral("serve"), QStringLiteral("--broker"),
                    QString::fromStdString(rig.BrokerAddress()), QStringLiteral("--name"),
                    QStringLiteral("studio-a")},
                   env);
    QProcess& process = second.Process();
    ASSERT_TRUE(process.waitForFinished(static_cast<int>(test_support::kMqttWait.count())));
    EXPECT_EQ(process.exitCode(), 3) << process.readAllStandardError().toStdString();

    // The first one serves studio-a again, with its own box.
    ASSERT_EQ(rig.WaitForBoxes(2, Online).size(), 2);
    const std::size_t before = rig.CallLog("studio-a").size();
    const auto answer = rig.Send("POST", "/api/boxes/studio-a/settings", R"({"audio.mute":"ON"})");
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_NE(WritesAfter(rig.CallLog("studio-a"), before).find(kMuteOn), std::string::npos);
    EXPECT_EQ(WritesAfter(test_support::ReadBytes(rig.Folder() / "second.log"), 0), "");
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
