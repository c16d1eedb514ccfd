// What anyone on the broker can send the agent, against a real broker of
// each kind (mosquitto, which speaks MQTT 5; aedes, which speaks only
// 3.1.1): a megabyte, control characters, no key, a retained set or reset,
// an empty reset. Each is answered on tolvik/NAME/error with a short,
// escaped excerpt, writes nothing to the box (the SDK call log), and leaves
// one log line of one line.
#include "AgentTopics.h"
#include "CaseNames.h"
#include "PayloadText.h"
#include "SettingsBox.h"

#include "AedesBroker.h"
#include "BrokerClient.h"
#include "MosquittoBroker.h"
#include "RunningAgent.h"
#include "SdkCalls.h"
#include "TempFolder.h"
#include "TreldaSim.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <variant>

namespace agent {
namespace {

using test_support::PrintTo;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test::RunningAgent;
using test_support::BrokerClient;
using test_support::ReceivedMessage;

const std::string kName = "rack3";
const AgentTopics kTopics(kName);

enum class Broker { Mosquitto, Aedes };

void PrintTo(Broker broker, std::ostream* out) {
    *out << (broker == Broker::Mosquitto ? "Mosquitto" : "Aedes");
}

struct HostileCase {
    const char* name;
    std::string topic; // under tolvik/rack3/
    std::string payload;
    bool retain = false;
    // Published (retained) before the agent starts, rather than to a
    // running agent.
    bool beforeStart = false;
    const char* errorSays = "";
    std::string quoted; // the error's "payload"
};

// A broker of the kind asked for, a watcher on it, and the agent.
class HostileInput : public testing::TestWithParam<std::tuple<Broker, HostileCase>> {
protected:
    HostileInput() { trelda_sim::Reset(); }

    using AnyBroker = std::variant<std::unique_ptr<test_support::MosquittoBroker>,
                                   std::unique_ptr<test_support::AedesBroker>>;
    AnyBroker StartBroker() const {
        if (std::get<Broker>(GetParam()) == Broker::Mosquitto) {
            return std::make_unique<test_support::MosquittoBroker>(m_folder.Path());
        }
        return std::make_unique<test_support::AedesBroker>();
    }

    int Port() const {
        return std::visit([](const auto& broker) { return broker->Port(); }, m_broker);
    }
    std::unique_ptr<BrokerClient> Client() const {
        return std::make_unique<BrokerClient>(Port(), std::get<Broker>(GetParam()) == Broker::Aedes
                                                          ? BrokerClient::Protocol::V311
                                                          : BrokerClient::Protocol::V5);
    }

    void StartAgent() {
        ServiceOptions options;
        options.broker.host = "127.0.0.1";
        options.broker.port = Port();
        options.broker.reconnectMin = 100ms;
        options.broker.reconnectMax = 400ms;
        options.name = kName;
        options.pollInterval = 100ms;
        options.claim = {test_support::kMqttWait, 300ms};
        options.log = [this](const std::string& line) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        };
        m_agent = std::make_unique<RunningAgent>(m_box, options);
        ASSERT_TRUE(m_watcher->WaitFor(kTopics.Status(), "online"));
        ASSERT_TRUE(test::AnswersPing(*m_watcher, kTopics));
    }

    std::vector<std::string> Log() {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }

    test_support::TempFolder m_folder;
    AnyBroker m_broker = StartBroker();
    std::unique_ptr<BrokerClient> m_watcher = [this] {
        auto client = Client();
        client->Subscribe(agent::AgentTopics::EveryTopic());
        return client;
    }();
    // The log outlives the agent, which may still write to it while it stops.
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    SettingsBox m_box;
    std::unique_ptr<RunningAgent> m_agent;
};

TEST_P(HostileInput, IsAnsweredOnTheErrorTopicAndWritesNothing) {
    const HostileCase& hostile = std::get<HostileCase>(GetParam());
    const std::string topic = agent::AgentTopics(kName).Under(hostile.topic);
    auto controller = Client();
    if (hostile.beforeStart) {
        ASSERT_TRUE(controller->Publish(topic, hostile.payload, hostile.retain));
    }
    StartAgent();
    trelda_sim::ClearCallLog();
    if (!hostile.beforeStart) {
        ASSERT_TRUE(controller->Publish(topic, hostile.payload, hostile.retain));
    }

    const auto error = m_watcher->WaitFor(
        [](const ReceivedMessage& message) { return message.topic == kTopics.Error(); });
    ASSERT_TRUE(error) << "no answer on the error topic";
    EXPECT_LT(error->payload.size(), 400u);
    const QJsonObject answer =
        QJsonDocument::fromJson(QByteArray::fromStdString(error->payload)).object();
    EXPECT_EQ(answer.value(QStringLiteral("topic")).toString().toStdString(),
              Excerpt(topic, topic.size(), kTopicExcerpt));
    EXPECT_EQ(answer.value(QStringLiteral("payload")).toString().toStdString(), hostile.quoted);
    const std::string reason = answer.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_NE(reason.find(hostile.errorSays), std::string::npos) << reason;

    // A set or reset that the agent started would be written before its
    // error is published; none was.
    EXPECT_EQ(centre::test::Writes(), std::vector<std::string>{});
    EXPECT_EQ(m_watcher->PayloadsOn(kTopics.Status()), std::vector<std::string>{"online"});
    const std::vector<std::string> log = Log();
    std::size_t refusals = 0;
    for (const std::string& line : log) {
        EXPECT_FALSE(HasControlCharacter(line)) << line;
        EXPECT_LT(line.size(), 600u);
        refusals += line.starts_with("refused ") ? 1 : 0;
    }
    EXPECT_EQ(refusals, 1u);
}

const std::string kMegabyte(1 << 20, 'A');

// What every broker carries alike.
const HostileCase kEveryBroker[] = {
    {"MegabyteSet", "set/audio.mute", kMegabyte, false, false, "too long",
     std::string(kPayloadExcerpt, 'A') + "... (1048576 bytes)"},
    {"NewlineForgesALogLine", "set/audio.mute", "ON\ntessivar serve: set audio.mute=OFF", false,
     false, "control character", "ON\\x0Atessivar serve: set audio.mut... (37 bytes)"},
    {"NulBeforeMoreDigits", "set/picture.brightness",
     "12\0"
     "34"s,
     false, false, "control character", "12\\x0034"},
    {"NulBeforeText", "set/audio.level-standard", "1\0xyz"s, false, false, "control character",
     "1\\x00xyz"},
    {"EmptyReset", "command/reset", "", false, false, "\"reset\" only", ""},
    {"ResetWithAnotherPayload", "command/reset", "now", false, false, "\"reset\" only", "now"},
    {"KeyTooLong", "set/" + std::string(200, 'k'), "1", false, false, "unknown key", "1"},
    {"RetainedSetFoundAtStart", "set/audio.mute", "ON", true, true, "retained", "ON"},
    {"RetainedResetFoundAtStart", "command/reset", "reset", true, true, "retained", "reset"},
    // Several values at once: a JSON object of keys, within its own bound.
    {"SetManyNotAnObject", "command/set", "[1,2]", false, false, "a JSON object", "[1,2]"},
    {"SetManyWithAForeignName", "command/set", R"({"a\nb":"1"})", false, false,
     "not a key: a\\x0Ab", R"({"a\\nb":"1"})"},
    {"SetManyOverItsBound", "command/set", std::string(5000, '{'), false, false, "too long",
     std::string(kPayloadExcerpt, '{') + "... (5000 bytes)"},
};

// Retained messages that arrive live keep their retain flag only where the
// agent can ask for it (MQTT 5's retain-as-published); an empty topic level
// reaches a "+" subscription on mosquitto (aedes drops it).
const HostileCase kMosquittoOnly[] = {
    {"SetWithoutKey", "set/", "ON", false, false, "no key", "ON"},
    {"CommandWithoutName", "command/", "reset", false, false, "no key or command", "reset"},
    {"RetainedSetLive", "set/audio.mute", "ON", true, false, "retained", "ON"},
    {"RetainedResetLive", "command/reset", "reset", true, false, "retained", "reset"},
    {"ClearingARetainedReset", "command/reset", "", true, false, "retained", ""},
};

std::string CaseName(const testing::TestParamInfo<std::tuple<Broker, HostileCase>>& info) {
    return std::string(std::get<Broker>(info.param) == Broker::Mosquitto ? "Mosquitto_"
                                                                         : "Aedes311_") +
           std::get<HostileCase>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Mosquitto, HostileInput,
                         testing::Combine(testing::Values(Broker::Mosquitto),
                                          testing::ValuesIn(kEveryBroker)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(MosquittoOnly, HostileInput,
                         testing::Combine(testing::Values(Broker::Mosquitto),
                                          testing::ValuesIn(kMosquittoOnly)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Aedes, HostileInput,
                         testing::Combine(testing::Values(Broker::Aedes),
                                          testing::ValuesIn(kEveryBroker)),
                         CaseName);

} // namespace
} // namespace agent
