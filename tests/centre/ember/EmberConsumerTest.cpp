// `tessivar serve --ember` on the simulated box, as a control system sees it
// through node-emberplus (tests/support/ember/consumer): the tree against
// `tessivar keys --json`, sets with the pages' writes, refusals, changes at
// the box, the reset, the box unplugged and back, hostile bytes, and the
// bound on consumers.
#include "AgentTopics.h"
#include "BrokerClient.h"
#include "EmberPeer.h"
#include "MosquittoBroker.h"
#include "RunningAgent.h"
#include "SettingsBox.h"
#include "TempFolder.h"
#include "TreldaSim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::BrokerClient;
using test_support::MosquittoBroker;
using test_support::TempFolder;

constexpr int kWaitMs = 20000;
const std::string kName = "rack3";

QProcessEnvironment BoxEnvironment(const TempFolder& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("TRELDA_SIM_STATE"),
               QString::fromStdString((folder / "box.ini").string()));
    env.insert(QStringLiteral("TRELDA_SIM_LOG"),
               QString::fromStdString((folder / "sdk.log").string()));
    // The agent's own state (its lock), as systemd's StateDirectory= gives it.
    env.insert(QStringLiteral("STATE_DIRECTORY"),
               QString::fromStdString((folder / "state").string()));
    return env;
}

// A program of the test whose standard output is read line by line.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
        m_process.setProcessEnvironment(env);
        m_process.start(program, arguments);
    }
    ~Child() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

    // The next line on stdout; nullopt when none comes in time.
    std::optional<std::string> Line() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!m_process.canReadLine()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_process.state() == QProcess::NotRunning ||
                !m_process.waitForReadyRead(static_cast<int>(left.count()))) {
                if (!m_process.canReadLine()) {
                    return std::nullopt;
                }
            }
        }
        return m_process.readLine().trimmed().toStdString();
    }
    // The first line that `matches`.
    std::optional<std::string> LineWith(const std::string& text) {
        while (const auto line = Line()) {
            if (line->find(text) != std::string::npos) {
                return line;
            }
        }
        return std::nullopt;
    }
    void EndInput() { m_process.closeWriteChannel(); }
    int Finish() {
        if (!m_process.waitForFinished(kWaitMs)) {
            return -1;
        }
        return m_process.exitCode();
    }
    std::string Err() { return m_process.readAllStandardError().toStdString(); }

private:
    QProcess m_process;
};

// A TCP connection of the test's own to the provider.
class RawConsumer {
public:
    explicit RawConsumer(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConsumer() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    bool Send(const std::vector<std::uint8_t>& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // What comes within the wait: bytes, or empty when the provider closed.
    std::optional<std::vector<std::uint8_t>> Receive() {
        pollfd fds{m_fd, POLLIN, 0};
        if (::poll(&fds, 1, kWaitMs) <= 0) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes(4096);
        const ssize_t got = ::recv(m_fd, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }

private:
    int m_fd;
    bool m_connected = false;
};

const std::vector<std::uint8_t> kKeepAliveRequest = {0xfe, 0x00, 0x0e, 0x01,
                                                     0x01, 0x94, 0xe4, 0xff};
const std::vector<std::uint8_t> kKeepAliveResponse = {0xfe, 0x00, 0x0e, 0x02, 0x01,
                                                      0xfd, 0xdc, 0xce, 0xff};

class EmberConsumer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(watcher.Subscribe(agent::AgentTopics::EveryTopic()));
        serve = std::make_unique<Child>(
            QStringLiteral(TESSIVAR_PROGRAM),
            QStringList{QStringLiteral("serve"), QStringLiteral("--broker"),
                        QString::fromStdString(broker.Address()), QStringLiteral("--name"),
                        QString::fromStdString(kName), QStringLiteral("--ember"),
                        QStringLiteral("127.0.0.1:%1").arg(port)},
            BoxEnvironment(folder));
        ASSERT_TRUE(watcher.WaitFor(agent::AgentTopics(kName).Status(), "online")) << serve->Err();
    }

    std::unique_ptr<Child> Consumer(const QStringList& arguments) {
        return std::make_unique<Child>(
            QStringLiteral("node"),
            QStringList{QStringLiteral(EMBER_CONSUMER), QString::number(port)} + arguments,
            QProcessEnvironment::systemEnvironment());
    }
    // One consumer command's JSON answer.
    QJsonDocument Ask(const QStringList& arguments) {
        auto consumer = Consumer(arguments);
        const auto line = consumer->Line();
        EXPECT_TRUE(line.has_value()) << consumer->Err();
        return QJsonDocument::fromJson(QByteArray::fromStdString(line.value_or("")));
    }
    // `tessivar COMMAND...` on the same box; its stdout.
    std::string Tessivar(const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(BoxEnvironment(folder));
        process.start(QStringLiteral(TESSIVAR_PROGRAM), arguments);
        process.waitForFinished(kWaitMs);
        return process.readAllStandardOutput().toStdString();
    }
    // The SDK's writes in the log, from line `from` on.
    std::vector<std::string> Writes(std::size_t from = 0) const {
        std::istringstream log(test_support::ReadBytes(folder / "sdk.log"));
        std::vector<std::string> writes;
        std::size_t number = 0;
        for (std::string line; std::getline(log, line); ++number) {
            if (number >= from && line.find("_SET_") != std::string::npos) {
                writes.push_back(line);
            }
        }
        return writes;
    }
    std::size_t LogLines() const {
        const std::string log = test_support::ReadBytes(folder / "sdk.log");
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    void EditBox(const std::string& from, const std::string& to) {
        std::string text = test_support::ReadBytes(folder / "box.ini");
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, from.size(), to);
        const auto temporary = folder / "box.ini.new";
        std::ofstream(temporary, std::ios::binary) << text;
        std::filesystem::rename(temporary, folder / "box.ini");
    }

    TempFolder folder;
    MosquittoBroker broker{folder.Path()};
    BrokerClient watcher{broker.Port()};
    int port = test_support::FreeLocalPort();
    std::unique_ptr<Child> serve;
};

// `--json` output: one object a line.
QJsonArray JsonLines(const std::string& text) {
    QJsonArray objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        objects.append(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return objects;
}

QString Path(const std::string& rest) {
    return QString::fromStdString(kName + "/" + rest);
}

TEST_F(EmberConsumer, TheWholeTreeIsTheKeyCatalogue) {
    const QJsonArray tree = Ask({QStringLiteral("tree")}).array();
    ASSERT_FALSE(tree.isEmpty());
    std::map<QString, QJsonObject> byPath;
    for (const QJsonValue element : tree) {
        byPath[element.toObject().value(QStringLiteral("path")).toString()] = element.toObject();
    }
    const QJsonObject root = byPath[QString::fromStdString(kName)];
    EXPECT_EQ(root.value(QStringLiteral("kind")).toString(), QStringLiteral("node"));
    EXPECT_TRUE(
        root.value(QStringLiteral("description")).toString().contains(QStringLiteral("66")));

    const QJsonArray keys = JsonLines(Tessivar({"keys", "--json"}));
    QJsonObject values;
    for (const QJsonValue value : JsonLines(Tessivar({"get", "--json"}))) {
        values.insert(value.toObject().value(QStringLiteral("key")).toString(),
                      value.toObject().value(QStringLiteral("text")));
    }
    ASSERT_FALSE(keys.isEmpty());
    std::size_t parameters = 0;
    for (const QJsonValue entry : keys) {
        const QJsonObject key = entry.toObject();
        const QString name = key.value(QStringLiteral("key")).toString();
        const QString path =
            QString::fromStdString(kName) + QLatin1Char('/') +
            QString(name).replace(name.indexOf(QLatin1Char('.')), 1, QLatin1Char('/'));
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(byPath.count(path), 1u);
        const QJsonObject parameter = byPath[path];
        ++parameters;
        EXPECT_EQ(parameter.value(QStringLiteral("kind")).toString(), QStringLiteral("parameter"));
        EXPECT_EQ(parameter.value(QStringLiteral("description")).toString(),
                  key.value(QStringLiteral("caption")).toString());
        EXPECT_TRUE(parameter.value(QStringLiteral("isOnline")).toBool());
        const bool readOnly = key.value(QStringLiteral("read_only")).toBool();
        const QString kind = key.value(QStringLiteral("kind")).toString();
        const QString shown = values.value(name).toString();
        // Glow's access: 1 read, 3 readWrite.
        if (readOnly) {
            EXPECT_EQ(parameter.value(QStringLiteral("access")).toInt(), 1);
        }
        if (kind == QLatin1String("option")) {
            QStringList texts;
            for (const QJsonValue option : key.value(QStringLiteral("options")).toArray()) {
                texts << option.toObject().value(QStringLiteral("text")).toString();
            }
            EXPECT_EQ(parameter.value(QStringLiteral("enumeration")).toString(),
                      texts.join(QLatin1Char('\n')));
            EXPECT_EQ(parameter.value(QStringLiteral("value")).toInt(-1), texts.indexOf(shown));
        } else if (kind == QLatin1String("number")) {
            EXPECT_EQ(parameter.value(QStringLiteral("minimum")).toInt(),
                      key.value(QStringLiteral("allowed_min")).toInt());
            EXPECT_EQ(parameter.value(QStringLiteral("maximum")).toInt(),
                      key.value(QStringLiteral("allowed_max")).toInt());
            EXPECT_EQ(QString::number(parameter.value(QStringLiteral("value")).toInt()),
                      shown.trimmed());
        } else {
            EXPECT_EQ(parameter.value(QStringLiteral("value")).toString(), shown);
        }
    }
    // Besides the keys: the lock's node with its three parameters, and the reset.
    EXPECT_EQ(byPath[Path("lock/locked")].value(QStringLiteral("value")).toBool(true), false);
    EXPECT_EQ(byPath[Path("reset")].value(QStringLiteral("kind")).toString(),
              QStringLiteral("function"));
    std::size_t allParameters = 0;
    for (const auto& [path, element] : byPath) {
        allParameters +=
            element.value(QStringLiteral("kind")).toString() == QLatin1String("parameter");
    }
    EXPECT_EQ(allParameters, parameters + 3);
}

TEST_F(EmberConsumer, ASetWritesWhatTheSetCommandWrites) {
    // The same set from the command line, on a box of its own, says what
    // the pages write.
    TempFolder other;
    QProcess set;
    set.setProcessEnvironment(BoxEnvironment(other));
    set.start(QStringLiteral(TESSIVAR_PROGRAM),
              {QStringLiteral("set"), QStringLiteral("audio.mute=ON")});
    ASSERT_TRUE(set.waitForFinished(kWaitMs));
    std::vector<std::string> expected;
    {
        std::istringstream log(test_support::ReadBytes(other / "sdk.log"));
        for (std::string line; std::getline(log, line);) {
            if (line.find("_SET_") != std::string::npos) {
                expected.push_back(line);
            }
        }
    }
    ASSERT_FALSE(expected.empty());

    const std::size_t before = LogLines();
    const QJsonObject answer =
        Ask({QStringLiteral("set"), Path("audio/mute"), QStringLiteral("1")}).object();
    EXPECT_EQ(answer.value(QStringLiteral("value")).toInt(), 1);
    EXPECT_EQ(Writes(before), expected);
    EXPECT_TRUE(watcher.WaitFor(agent::AgentTopics(kName).State("audio.mute"), "ON"));
    EXPECT_NE(Tessivar({"get", "audio.mute"}).find("ON"), std::string::npos);
}

TEST_F(EmberConsumer, ASetIsToldOnTheChangesTopicAsComingViaEmber) {
    Ask({QStringLiteral("set"), Path("audio/mute"), QStringLiteral("1")});
    const auto record = watcher.WaitFor([](const test_support::ReceivedMessage& message) {
        return message.topic == agent::AgentTopics(kName).Changes();
    });
    ASSERT_TRUE(record.has_value());
    const QJsonObject change =
        QJsonDocument::fromJson(QByteArray::fromStdString(record->payload)).object();
    EXPECT_EQ(change.value(QStringLiteral("key")).toString(), QStringLiteral("audio.mute"));
    EXPECT_EQ(change.value(QStringLiteral("from")).toString(), QStringLiteral("OFF"));
    EXPECT_EQ(change.value(QStringLiteral("to")).toString(), QStringLiteral("ON"));
    EXPECT_EQ(change.value(QStringLiteral("via")).toString(), QStringLiteral("ember"));
    // The consumer's address without the port, which changes at every connection.
    EXPECT_EQ(change.value(QStringLiteral("by")).toString(), QStringLiteral("127.0.0.1"))
        << record->payload;
}

TEST_F(EmberConsumer, ALockedBoxRefusesASetAndTheResetFromEmber) {
    BrokerClient controller(broker.Port());
    ASSERT_TRUE(
        controller.Publish(agent::AgentTopics(kName).Command(agent::kCommandLock), "Evening news"));
    ASSERT_TRUE(watcher.WaitFor([](const test_support::ReceivedMessage& message) {
        return message.topic == agent::AgentTopics(kName).Lock() && !message.payload.empty();
    }));
    // The lock's parameters follow within a poll.
    bool shown = false;
    for (int tries = 0; tries < 20 && !shown; ++tries) {
        for (const QJsonValue element : Ask({QStringLiteral("tree")}).array()) {
            const QJsonObject object = element.toObject();
            if (object.value(QStringLiteral("path")).toString() == Path("lock/reason")) {
                shown = object.value(QStringLiteral("value")).toString() == "Evening news";
            }
        }
    }
    ASSERT_TRUE(shown);
    const std::size_t before = LogLines();
    const QJsonObject answer =
        Ask({QStringLiteral("set"), Path("audio/mute"), QStringLiteral("1")}).object();
    EXPECT_EQ(answer.value(QStringLiteral("value")).toInt(), 0);
    Ask({QStringLiteral("invoke"), Path("reset")});
    EXPECT_TRUE(Writes(before).empty());
    EXPECT_NE(Tessivar({"get", "audio.mute"}).find("OFF"), std::string::npos);
}

TEST_F(EmberConsumer, ARefusedValueComesBackUnchangedAndIsAnsweredOnError) {
    const QJsonArray keys = JsonLines(Tessivar({"keys", "--json"}));
    // A number past what the box allows now.
    QString key;
    int tooLarge = 0;
    for (const QJsonValue entry : keys) {
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("kind")).toString() == QLatin1String("number") &&
            !object.value(QStringLiteral("read_only")).toBool()) {
            key = object.value(QStringLiteral("key")).toString();
            tooLarge = object.value(QStringLiteral("allowed_max")).toInt() + 1;
            break;
        }
    }
    ASSERT_FALSE(key.isEmpty());
    const QString path = Path(
        QString(key).replace(key.indexOf(QLatin1Char('.')), 1, QLatin1Char('/')).toStdString());
    const QJsonArray tree = Ask({QStringLiteral("tree")}).array();
    int before = -1;
    for (const QJsonValue element : tree) {
        if (element.toObject().value(QStringLiteral("path")).toString() == path) {
            before = element.toObject().value(QStringLiteral("value")).toInt();
        }
    }
    const std::size_t lines = LogLines();
    const QJsonObject answer =
        Ask({QStringLiteral("set"), path, QString::number(tooLarge)}).object();
    EXPECT_EQ(answer.value(QStringLiteral("value")).toInt(), before);
    EXPECT_TRUE(Writes(lines).empty());
    const auto error = watcher.WaitForTopic(agent::AgentTopics(kName).Error());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("set/" + key.toStdString()), std::string::npos) << *error;
    EXPECT_NE(error->find("\"reason\":\"not-allowed\""), std::string::npos) << *error;

    // An enum's position past its texts: refused by the provider itself.
    const QJsonObject choice =
        Ask({QStringLiteral("set"), Path("audio/mute"), QStringLiteral("7")}).object();
    EXPECT_EQ(choice.value(QStringLiteral("value")).toInt(), 0);
    EXPECT_TRUE(watcher
                    .WaitFor([](const test_support::ReceivedMessage& message) {
                        return message.topic == agent::AgentTopics(kName).Error() &&
                               message.payload.find("no choice number 7") != std::string::npos;
                    })
                    .has_value());
}

TEST_F(EmberConsumer, AChangeAtTheBoxReachesASubscribedConsumer) {
    auto consumer = Consumer({QStringLiteral("watch"), Path("audio/mute")});
    ASSERT_TRUE(consumer->LineWith("ready")) << consumer->Err();
    // Another program changes the box (the state file they share).
    Tessivar({"set", "audio.mute=ON"});
    const auto change = consumer->LineWith("\"value\":1");
    EXPECT_TRUE(change.has_value()) << consumer->Err();
}

TEST_F(EmberConsumer, TheResetFunctionResetsTheBox) {
    const std::size_t before = LogLines();
    const QJsonObject answer = Ask({QStringLiteral("invoke"), Path("reset")}).object();
    EXPECT_TRUE(answer.value(QStringLiteral("success")).toBool());
    const std::vector<std::string> writes = Writes(before);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_NE(writes[0].find("id=1 index=0 len=1 data=01"), std::string::npos) << writes[0];
}

TEST_F(EmberConsumer, NodesGoOfflineWhileTheBoxIsUnplugged) {
    auto consumer = Consumer({QStringLiteral("watch"), Path("audio"), Path("audio/mute")});
    ASSERT_TRUE(consumer->LineWith("ready")) << consumer->Err();
    // The line itself, not the file's comment that explains it.
    EditBox("\nattached=1", "\nattached=0");
    ASSERT_TRUE(consumer->LineWith("\"isOnline\":false"));
    EditBox("\nattached=0", "\nattached=1");
    EXPECT_TRUE(consumer->LineWith("\"isOnline\":true"));
}

TEST_F(EmberConsumer, HostileBytesCloseOneConsumerWhileAnotherWorks) {
    auto steady = Consumer({QStringLiteral("watch"), Path("audio/mute")});
    ASSERT_TRUE(steady->LineWith("ready")) << steady->Err();
    RawConsumer hostile(port);
    ASSERT_TRUE(hostile.Connected());
    ASSERT_TRUE(hostile.Send({0x47, 0x45, 0x54, 0x20, 0x2f, 0x20, 0x48, 0x54, 0x54, 0x50}));
    const auto closed = hostile.Receive();
    ASSERT_TRUE(closed.has_value());
    EXPECT_TRUE(closed->empty()); // closed by the provider
    // The other consumer still works, and hears its set come back.
    const QJsonObject answer =
        Ask({QStringLiteral("set"), Path("audio/mute"), QStringLiteral("1")}).object();
    EXPECT_EQ(answer.value(QStringLiteral("value")).toInt(), 1);
    EXPECT_TRUE(steady->LineWith("\"value\":1"));
}

TEST_F(EmberConsumer, SixteenConsumersAndTheSeventeenthIsRefused) {
    std::vector<std::unique_ptr<RawConsumer>> consumers;
    for (int i = 0; i < 16; ++i) {
        consumers.push_back(std::make_unique<RawConsumer>(port));
        ASSERT_TRUE(consumers.back()->Connected());
        ASSERT_TRUE(consumers.back()->Send(kKeepAliveRequest));
        EXPECT_EQ(consumers.back()->Receive(), kKeepAliveResponse) << i;
    }
    RawConsumer seventeenth(port);
    ASSERT_TRUE(seventeenth.Connected()); // TCP lets it in; the provider closes it
    seventeenth.Send(kKeepAliveRequest);
    const auto refused = seventeenth.Receive();
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->empty());
    // A place that frees up is taken again.
    consumers.pop_back();
    std::optional<std::vector<std::uint8_t>> answer;
    for (int attempt = 0; attempt < 100 && answer != kKeepAliveResponse; ++attempt) {
        RawConsumer again(port);
        again.Send(kKeepAliveRequest);
        answer = again.Receive();
    }
    EXPECT_EQ(answer, kKeepAliveResponse);
}

// The README's consumer example, as a newcomer runs it (on this test's
// port and name).
TEST_F(EmberConsumer, TheReadmeExampleChangesMute) {
    std::istringstream readme(test_support::ReadBytes(README_FILE));
    std::string script;
    std::size_t indent = std::string::npos;
    for (std::string line; std::getline(readme, line);) {
        if (indent == std::string::npos) {
            const std::size_t at = line.find("const {EmberClient} = require('node-emberplus');");
            if (at != std::string::npos) {
                indent = at;
                script += line.substr(at) + "\n";
            }
            continue;
        }
        if (!line.empty() && line.find_first_not_of(' ') < indent) {
            break;
        }
        script += (line.size() > indent ? line.substr(indent) : std::string()) + "\n";
    }
    ASSERT_FALSE(script.empty());
    script = std::regex_replace(script, std::regex("port: 9000"), "port: " + std::to_string(port));
    script = std::regex_replace(script, std::regex("'demo/"), "'" + kName + "/");
    folder.Write("demo.js", script);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), QStringLiteral(EMBER_CONSUMER_MODULES));
    QProcess node;
    node.setProcessEnvironment(env);
    node.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
    node.start(QStringLiteral("node"), {QStringLiteral("demo.js")});
    ASSERT_TRUE(node.waitForFinished(kWaitMs));
    const std::string out = node.readAllStandardOutput().toStdString();
    EXPECT_EQ(node.exitCode(), 0) << out << node.readAllStandardError().toStdString();
    EXPECT_NE(out.find("mute is now 1"), std::string::npos) << out;
    EXPECT_NE(Tessivar({"get", "audio.mute"}).find("ON"), std::string::npos);
}

// The agent run in the test's process with a poll so slow that it never
// comes: the tree's lock can only follow the agent's lock at once.
TEST(EmberLock, TheTreesLockMovesWithTheAgentsLockWithoutWaitingForAPoll) {
    using namespace std::chrono_literals;
    trelda_sim::Reset();
    TempFolder folder;
    MosquittoBroker broker{folder.Path()};
    BrokerClient controller(broker.Port());
    const int port = test_support::FreeLocalPort();
    agent::SettingsBox box;
    const auto peer = ember::MakeEmberPeer("127.0.0.1:" + std::to_string(port), box, kName,
                                           [](const std::string&) {});
    agent::ServiceOptions options;
    options.broker.host = "127.0.0.1";
    options.broker.port = broker.Port();
    options.name = kName;
    options.pollInterval = 1h;
    options.claim = {test_support::kMqttWait, 300ms};
    options.peer = peer.get();
    ASSERT_TRUE(controller.Subscribe(agent::AgentTopics(kName).Status()));
    agent::test::RunningAgent running(box, options);
    ASSERT_TRUE(controller.WaitFor(agent::AgentTopics(kName).Status(), "online"));

    Child consumer(QStringLiteral("node"),
                   {QStringLiteral(EMBER_CONSUMER), QString::number(port), QStringLiteral("watch"),
                    Path("lock/locked")},
                   QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(consumer.LineWith("ready")) << consumer.Err();
    ASSERT_TRUE(controller.PublishAs(
        "maria", agent::AgentTopics(kName).Command(agent::kCommandLock), "Evening news"));
    EXPECT_TRUE(consumer.LineWith("\"value\":true")) << consumer.Err();
    ASSERT_TRUE(controller.Publish(agent::AgentTopics(kName).Command(agent::kCommandUnlock),
                                   std::string(agent::kPayloadUnlock)));
    EXPECT_TRUE(consumer.LineWith("\"value\":false")) << consumer.Err();
    consumer.EndInput();
}

} // namespace
