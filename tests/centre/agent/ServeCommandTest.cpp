// `tessivar serve` run as a program, as a service manager runs it: its
// command line, its exit codes and messages, its goodbye and its last will,
// a second agent for the same NAME, and credentials from a file or the
// environment.
#include "AedesBroker.h"
#include "AgentTopics.h"
#include "BrokerClient.h"
#include "CaseNames.h"
#include "MosquittoBroker.h"
#include "TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using test_support::BrokerClient;
using test_support::MosquittoBroker;
using test_support::PrintTo;
using test_support::TempFolder;

constexpr int kFinishMs = 20000;

// One `tessivar serve`, with the simulated box in a state file of the
// test's folder and its own state in the folder's "state", as systemd's
// StateDirectory= gives it (unless `environment` says otherwise); ended by
// the test.
class ServeProcess {
public:
    ServeProcess(const TempFolder& folder, const QStringList& arguments,
                 const std::map<QString, QString>& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TESSIVAR_MQTT_USERNAME",
              "TESSIVAR_MQTT_PASSWORD", "CREDENTIALS_DIRECTORY"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("TRELDA_SIM_STATE"),
                   QString::fromStdString((folder / "box.ini").string()));
        env.insert(QStringLiteral("STATE_DIRECTORY"),
                   QString::fromStdString((folder / "state").string()));
        for (const auto& [name, value] : environment) {
            env.insert(name, value);
        }
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(TESSIVAR_PROGRAM),
                        QStringList{QStringLiteral("serve")} + arguments);
    }
    ~ServeProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kFinishMs);
        }
    }

    // The exit code once it ended by itself; -1 when it did not in time.
    int Finish() {
        if (!m_process.waitForFinished(kFinishMs) ||
            m_process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return m_process.exitCode();
    }
    int Terminate() {
        m_process.terminate(); // SIGTERM
        return Finish();
    }
    void Kill() {
        m_process.kill(); // SIGKILL: no goodbye
        m_process.waitForFinished(kFinishMs);
    }
    std::string Err() { return m_process.readAllStandardError().toStdString(); }

private:
    QProcess m_process;
};

class ServeCommand : public testing::Test {
protected:
    QStringList Broker() const {
        return {QStringLiteral("--broker"), QString::fromStdString(broker.Address())};
    }

    TempFolder folder;
    MosquittoBroker broker{folder.Path()};
};

struct UsageCase {
    const char* name;
    std::vector<const char*> arguments;
    const char* says;
};

class ServeUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(ServeUsage, BadUsageExitsTwoWithOneLine) {
    TempFolder folder;
    QStringList arguments;
    for (const char* argument : GetParam().arguments) {
        arguments << QString::fromLatin1(argument);
    }
    ServeProcess serve(folder, arguments);
    EXPECT_EQ(serve.Finish(), 2);
    const std::string err = serve.Err();
    EXPECT_NE(err.find(GetParam().says), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeUsage,
    testing::Values(
        UsageCase{"NoBroker", {}, "--broker"},
        UsageCase{"BadPort", {"--broker", "127.0.0.1:99999"}, "--broker"},
        UsageCase{"NameWithWildcard", {"--broker", "127.0.0.1", "--name", "rack#1"}, "--name"},
        UsageCase{"NameWithLevels", {"--broker", "127.0.0.1", "--name", "a/b"}, "--name"},
        UsageCase{
            "PasswordOnTheCommandLine", {"--broker", "127.0.0.1", "--password", "x"}, "password"},
        UsageCase{"StrayArgument", {"--broker", "127.0.0.1", "extra"}, "extra"},
        UsageCase{"EmberWithoutPort",
                  {"--broker", "127.0.0.1", "--ember", "127.0.0.1"},
                  "--ember 127.0.0.1: ADDR:PORT expected"},
        UsageCase{"EmberWithoutAddress",
                  {"--broker", "127.0.0.1", "--ember", ":9000"},
                  "ADDR:PORT expected"},
        UsageCase{"UnknownMqttVersion",
                  {"--broker", "127.0.0.1", "--mqtt-version", "4"},
                  "--mqtt-version takes 5 or 3.1.1"}),
    test_support::RowName);

TEST_F(ServeCommand, ServesUntilSigtermThenSaysOffline) {
    BrokerClient watcher(broker.Port());
    ASSERT_TRUE(watcher.Subscribe(agent::AgentTopics::EveryTopic()));
    ServeProcess serve(folder,
                       Broker() + QStringList{QStringLiteral("--name"), QStringLiteral("rack3")});
    ASSERT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").Status(), "online")) << serve.Err();
    ASSERT_TRUE(watcher.Publish(agent::AgentTopics("rack3").Set("audio.mute"), "ON"));
    EXPECT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").State("audio.mute"), "ON"));
    EXPECT_EQ(serve.Terminate(), 0);
    EXPECT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").Status(), "offline"));
    // The set reached the box (its state file): audio mute, property 10, on.
    EXPECT_NE(test_support::ReadBytes(folder / "box.ini").find("\n10.0=01"), std::string::npos);
}

TEST_F(ServeCommand, TheBrokersLastWillSaysOfflineWhenTheAgentDies) {
    BrokerClient watcher(broker.Port());
    ASSERT_TRUE(watcher.Subscribe(agent::AgentTopics::EveryTopic()));
    ServeProcess serve(folder,
                       Broker() + QStringList{QStringLiteral("--name"), QStringLiteral("rack3")});
    ASSERT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").Status(), "online")) << serve.Err();
    serve.Kill();
    EXPECT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").Status(), "offline"));
}

TEST_F(ServeCommand, ASecondAgentForTheSameNameExitsThreeAndSaysWhy) {
    BrokerClient watcher(broker.Port());
    ASSERT_TRUE(watcher.Subscribe(agent::AgentTopics::EveryTopic()));
    const QStringList arguments =
        Broker() + QStringList{QStringLiteral("--name"), QStringLiteral("rack3")};
    ServeProcess first(folder, arguments);
    ASSERT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").Status(), "online")) << first.Err();
    ServeProcess second(folder, arguments);
    EXPECT_EQ(second.Finish(), 3);
    const std::string err = second.Err();
    EXPECT_NE(err.find("another agent already serves 'rack3'"), std::string::npos) << err;
    // The first one never stopped serving.
    EXPECT_EQ(watcher.PayloadsOn(agent::AgentTopics("rack3").Status()),
              std::vector<std::string>{"online"});
    EXPECT_EQ(first.Terminate(), 0);
}

TEST_F(ServeCommand, NoBrokerListeningExitsOne) {
    ServeProcess serve(folder, {QStringLiteral("--broker"),
                                QStringLiteral("127.0.0.1:%1").arg(test_support::FreeLocalPort())});
    EXPECT_EQ(serve.Finish(), 1);
    EXPECT_NE(serve.Err().find("cannot reach the broker"), std::string::npos);
}

TEST_F(ServeCommand, AnUnreadableCaFileExitsOneAndSaysWhy) {
    const std::string missing = (folder / "no-such-ca.pem").string();
    ServeProcess serve(folder, Broker() + QStringList{QStringLiteral("--cafile"),
                                                      QString::fromStdString(missing)});
    EXPECT_EQ(serve.Finish(), 1);
    const std::string err = serve.Err();
    EXPECT_NE(err.find("cannot read the CA file " + missing + ": No such file or directory"),
              std::string::npos)
        << err;
}

struct StateFolderCase {
    const char* name;
    std::vector<const char*> arguments;     // after --broker and --name rack3
    std::map<QString, QString> environment; // in the test's folder: "@" stands for it
    const char* folder;                     // where the state file goes, below the test's folder
};

class ServeStateFolder : public ServeCommand, public testing::WithParamInterface<StateFolderCase> {
protected:
    QString InFolder(const QString& text) const {
        return QString(text).replace(QLatin1Char('@'),
                                     QString::fromStdString(folder.Path().string()));
    }
};

TEST_P(ServeStateFolder, KeepsTheLockInAnOwnerOnlyFolder) {
    BrokerClient watcher(broker.Port());
    const agent::AgentTopics topics("rack3");
    ASSERT_TRUE(watcher.Subscribe(agent::AgentTopics::EveryTopic()));
    QStringList arguments =
        Broker() + QStringList{QStringLiteral("--name"), QStringLiteral("rack3")};
    for (const char* argument : GetParam().arguments) {
        arguments << InFolder(QString::fromLatin1(argument));
    }
    std::map<QString, QString> environment;
    for (const auto& [name, value] : GetParam().environment) {
        environment[name] = InFolder(value);
    }
    ServeProcess serve(folder, arguments, environment);
    ASSERT_TRUE(watcher.WaitFor(topics.Status(), "online")) << serve.Err();
    ASSERT_TRUE(watcher.PublishAs("maria", topics.Command("lock"), "Evening news"));
    ASSERT_TRUE(watcher.WaitFor([&](const test_support::ReceivedMessage& m) {
        return m.topic == topics.Lock() && !m.payload.empty();
    }));
    EXPECT_EQ(serve.Terminate(), 0);

    const std::filesystem::path state = folder / GetParam().folder;
    EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const std::string file = test_support::ReadBytes(state / "rack3.json");
    EXPECT_NE(file.find(R"("by":"maria")"), std::string::npos) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeStateFolder,
    testing::Values(
        StateFolderCase{"Option", {"--state-dir", "@/given/agent"}, {}, "given/agent"},
        StateFolderCase{
            "Systemd", {}, {{"STATE_DIRECTORY", "@/lib/tessivar-agent"}}, "lib/tessivar-agent"},
        StateFolderCase{
            "Xdg", {}, {{"STATE_DIRECTORY", ""}, {"XDG_STATE_HOME", "@/xdg"}}, "xdg/tessivar"},
        StateFolderCase{"Home",
                        {},
                        {{"STATE_DIRECTORY", ""}, {"XDG_STATE_HOME", ""}, {"HOME", "@/home"}},
                        "home/.local/state/tessivar"}),
    test_support::RowName);

TEST_F(ServeCommand, AStateFolderOthersMayWriteInIsRefused) {
    const std::filesystem::path shared = folder / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    ServeProcess serve(folder, Broker() + QStringList{QStringLiteral("--state-dir"),
                                                      QString::fromStdString(shared.string())});
    EXPECT_EQ(serve.Finish(), 1);
    const std::string err = serve.Err();
    EXPECT_NE(err.find("state folder " + shared.string() + ": others may write in it"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::filesystem::status(shared).permissions(), std::filesystem::perms::all);
}

// A broker that speaks only MQTT 3.1.1.
class ServeOnMqtt311 : public testing::Test {
protected:
    QStringList Arguments(const QStringList& more = {}) const {
        return QStringList{QStringLiteral("--broker"), QString::fromStdString(broker.Address()),
                           QStringLiteral("--name"), QStringLiteral("rack3")} +
               more;
    }

    TempFolder folder;
    test_support::AedesBroker broker;
};

TEST_F(ServeOnMqtt311, ServesAfterFallingBackAndSaysWhichMqtt) {
    BrokerClient watcher(broker.Port(), BrokerClient::Protocol::V311);
    ASSERT_TRUE(watcher.Subscribe(agent::AgentTopics::EveryTopic()));
    ServeProcess serve(folder, Arguments());
    ASSERT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").Status(), "online")) << serve.Err();
    ASSERT_TRUE(watcher.Publish(agent::AgentTopics("rack3").Set("audio.mute"), "ON"));
    EXPECT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").State("audio.mute"), "ON"));
    EXPECT_EQ(serve.Terminate(), 0);
    EXPECT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").Status(), "offline"));
    const std::string err = serve.Err();
    EXPECT_NE(err.find("(MQTT 3.1.1)"), std::string::npos) << err;
}

TEST_F(ServeOnMqtt311, HeldToMqtt5ItExitsOneWithTheBrokersRefusal) {
    ServeProcess serve(folder, Arguments({QStringLiteral("--mqtt-version"), QStringLiteral("5")}));
    EXPECT_EQ(serve.Finish(), 1);
    const std::string err = serve.Err();
    EXPECT_NE(err.find("Unsupported Protocol Version"), std::string::npos) << err;
}

class ServeCredentials : public testing::Test {
protected:
    static test_support::BrokerSetup Users() {
        test_support::BrokerSetup setup;
        setup.users = {{"studio", "hunter2 and more"}};
        return setup;
    }
    QStringList Arguments() const {
        return {QStringLiteral("--broker"), QString::fromStdString(broker.Address()),
                QStringLiteral("--name"), QStringLiteral("rack3"), QStringLiteral("-v")};
    }
    std::filesystem::path CredentialsFile(const std::string& text, std::filesystem::perms mode) {
        const auto file = folder.Write("mqtt-credentials", text);
        std::filesystem::permissions(file, mode);
        return file;
    }

    TempFolder folder;
    MosquittoBroker broker{folder.Path(), Users()};
    BrokerClient watcher{broker.Port(), "studio", "hunter2 and more"};
};

TEST_F(ServeCredentials, FromAFileAndNeverShown) {
    ASSERT_TRUE(watcher.Subscribe(agent::AgentTopics::EveryTopic()));
    const auto file = CredentialsFile("username=studio\npassword=hunter2 and more\n",
                                      std::filesystem::perms::owner_read);
    ServeProcess serve(folder, Arguments() + QStringList{QStringLiteral("--credentials"),
                                                         QString::fromStdString(file.string())});
    ASSERT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").Status(), "online")) << serve.Err();
    EXPECT_EQ(serve.Terminate(), 0);
    EXPECT_EQ(serve.Err().find("hunter2"), std::string::npos);
}

TEST_F(ServeCredentials, FromTheEnvironment) {
    ASSERT_TRUE(watcher.Subscribe(agent::AgentTopics::EveryTopic()));
    ServeProcess serve(
        folder, Arguments(),
        {{QStringLiteral("TESSIVAR_MQTT_USERNAME"), QStringLiteral("studio")},
         {QStringLiteral("TESSIVAR_MQTT_PASSWORD"), QStringLiteral("hunter2 and more")}});
    ASSERT_TRUE(watcher.WaitFor(agent::AgentTopics("rack3").Status(), "online")) << serve.Err();
    EXPECT_EQ(serve.Terminate(), 0);
    EXPECT_EQ(serve.Err().find("hunter2"), std::string::npos);
}

TEST_F(ServeCredentials, AFileEveryUserCanReadIsRefused) {
    const auto file =
        CredentialsFile("username=studio\npassword=hunter2 and more\n",
                        std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    ServeProcess serve(folder, Arguments() + QStringList{QStringLiteral("--credentials"),
                                                         QString::fromStdString(file.string())});
    EXPECT_EQ(serve.Finish(), 1);
    const std::string err = serve.Err();
    EXPECT_NE(err.find("open to every user"), std::string::npos) << err;
    EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
}

TEST_F(ServeCredentials, AWrongPasswordExitsOneWithTheBrokersReason) {
    const auto file =
        CredentialsFile("username=studio\npassword=guess\n", std::filesystem::perms::owner_read);
    ServeProcess serve(folder, Arguments() + QStringList{QStringLiteral("--credentials"),
                                                         QString::fromStdString(file.string())});
    EXPECT_EQ(serve.Finish(), 1);
    const std::string err = serve.Err();
    EXPECT_NE(err.find("authori"), std::string::npos) << err;
    EXPECT_EQ(err.find("guess"), std::string::npos) << err;
}

} // namespace
