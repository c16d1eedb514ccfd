// The agent against a real mosquitto on 127.0.0.1 and the simulated box, as
// a controller on the broker sees it: the retained picture, sets and their
// SDK writes, refusals on tolvik/NAME/error, the box leaving and coming
// back, broker restarts, a second agent for the same NAME, discovery.
#include "AgentTopics.h"
#include "CaseNames.h"
#include "LockStateFile.h"
#include "SettingsBox.h"

#include "BoxSession.h"
#include "BrokerClient.h"
#include "MosquittoBroker.h"
#include "RunningAgent.h"
#include "SdkCalls.h"
#include "SettingKeys.h"
#include "TempFolder.h"
#include "TreldaSim.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

namespace agent {
namespace {

using test_support::PrintTo;
using namespace std::chrono_literals;
using test::RunningAgent;
using test_support::BrokerClient;
using test_support::MosquittoBroker;
using test_support::ReceivedMessage;
using test_support::TempFolder;

const std::string kName = "rack3";
const AgentTopics kTopics(kName);

QJsonObject JsonOf(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

std::string JsonText(const QJsonObject& object, const char* field) {
    return object.value(QLatin1String(field)).toString().toStdString();
}

class AgentService : public testing::Test {
protected:
    AgentService() {
        trelda_sim::Reset();
        std::filesystem::create_directory(StateFolder());
    }

    // The agents' state folder: kept over their restarts.
    std::filesystem::path StateFolder() const { return folder.Path() / "state"; }

    ServiceOptions Options(const std::string& name = kName) const {
        ServiceOptions options;
        options.broker.host = "127.0.0.1";
        options.broker.port = broker->Port();
        options.broker.reconnectMin = 100ms;
        options.broker.reconnectMax = 400ms;
        options.name = name;
        // A fast beat so that a box leaving is seen soon; the test never
        // measures it.
        options.pollInterval = 100ms;
        options.claim = {test_support::kMqttWait, 300ms};
        options.stateFile = LockStateFileIn(StateFolder(), name);
        return options;
    }

    // Starts the agent and waits for its picture on the broker.
    void StartAgent(ServiceOptions options) {
        agent = std::make_unique<RunningAgent>(box, std::move(options));
        ASSERT_TRUE(watcher->WaitFor(kTopics.Status(), "online")) << broker->Output();
    }
    void StartAgent() { StartAgent(Options()); }

    // The error the agent published for `topic`.
    std::optional<QJsonObject> ErrorFor(const std::string& topic) {
        const auto error = watcher->WaitFor([&](const ReceivedMessage& m) {
            return m.topic == kTopics.Error() && JsonText(JsonOf(m.payload), "topic") == topic;
        });
        if (!error) {
            return std::nullopt;
        }
        return JsonOf(error->payload);
    }

    bool WaitForState(const std::string& key, const std::string& value) {
        return watcher->WaitFor(kTopics.State(key), value);
    }

    // A broker of its own that keeps its retained messages over a restart,
    // in place of the fixture's, and a watcher of every agent's topics.
    void UsePersistentBroker() {
        test_support::BrokerSetup setup;
        setup.persistence = true;
        watcher.reset();
        broker = std::make_unique<MosquittoBroker>(folder.Path(), setup);
        watcher = std::make_unique<BrokerClient>(broker->Port());
        ASSERT_TRUE(watcher->Subscribe(agent::AgentTopics::EveryTopic()));
    }

    TempFolder folder;
    std::unique_ptr<MosquittoBroker> broker = std::make_unique<MosquittoBroker>(folder.Path());
    std::unique_ptr<BrokerClient> watcher = [this] {
        auto client = std::make_unique<BrokerClient>(broker->Port());
        client->Subscribe(agent::AgentTopics::EveryTopic());
        client->Subscribe("homeassistant/#");
        return client;
    }();
    SettingsBox box;
    std::unique_ptr<RunningAgent> agent;
};

TEST_F(AgentService, PublishesTheRetainedPictureOfTheBox) {
    StartAgent();
    // A controller that comes later finds it all retained.
    BrokerClient late(broker->Port());
    ASSERT_TRUE(late.Subscribe(agent::AgentTopics(kName).Tree()));
    EXPECT_TRUE(late.WaitFor(kTopics.Status(), "online"));
    for (const centre::settings::KeyInfo& key : centre::settings::Keys()) {
        const auto state = late.WaitForTopic(kTopics.State(key.name));
        ASSERT_TRUE(state) << key.name;
        EXPECT_FALSE(state->empty()) << key.name;
    }
    EXPECT_TRUE(late.WaitFor(kTopics.State("info.firmware"), "0.1.2.6 (CPLD:0.1.0.1)"));
    const auto info = late.WaitForTopic(kTopics.Info());
    ASSERT_TRUE(info);
    const QJsonObject document = JsonOf(*info);
    EXPECT_EQ(JsonText(document, "name"), kName);
    EXPECT_TRUE(document.value(QStringLiteral("box")).toBool());
    // The fields of `tessivar info --json`: snake_case, numbers as numbers.
    EXPECT_EQ(document.value(QStringLiteral("model")), QJsonValue(66));
    EXPECT_EQ(document.value(QStringLiteral("edition")), QJsonValue(0));
    EXPECT_EQ(JsonText(document, "input_format"), "1920x1080  59.94p");
    EXPECT_EQ(JsonText(document, "input_color"), "RGB444");
    EXPECT_EQ(JsonText(document, "firmware"), "0.1.2.6");
    EXPECT_EQ(JsonText(document, "logic"), "0.1.0.1");
    EXPECT_EQ(JsonText(document, "firmware_text"), "0.1.2.6 (CPLD:0.1.0.1)");
    for (const ReceivedMessage& message : late.Messages()) {
        EXPECT_TRUE(message.retained) << message.topic;
    }
}

// A value for `key` that differs from the box's, from what it takes now.
std::string AnotherValue(const std::string& key) {
    auto session = centre::settings::BoxSession::Open().session;
    const std::string now = session->Read({key}).front().text.toStdString();
    const centre::settings::KeyChoices takes = session->Choices(key);
    for (const centre::settings::KeyChoice& choice : takes.choices) {
        if (choice.text.toStdString() != now) {
            return choice.text.toStdString();
        }
    }
    const int number = std::stoi(now);
    return std::to_string(number < takes.maximum ? number + 1 : number - 1);
}

class AgentSet : public AgentService, public testing::WithParamInterface<const char*> {};

// The set goes out as `tessivar set` sends it: the same writes, in the same
// order, as the page's Apply after changing that row; then the box's value
// is published.
TEST_P(AgentSet, WritesAsThePageAndPublishesWhatTheBoxHolds) {
    const std::string key = GetParam();
    const std::string value = AnotherValue(key);
    trelda_sim::ClearCallLog();
    ASSERT_TRUE(centre::settings::BoxSession::Open()
                    .session->Apply({{key, QString::fromStdString(value)}})
                    .Done());
    const std::vector<std::string> pageWrites = centre::test::Writes();
    ASSERT_FALSE(pageWrites.empty());

    trelda_sim::Reset();
    StartAgent();
    trelda_sim::ClearCallLog();
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Set(key), value));
    EXPECT_TRUE(WaitForState(key, value));
    EXPECT_EQ(centre::test::Writes(), pageWrites);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, AgentSet,
                         testing::Values("video.output-format", "video.aspect-ratio",
                                         "audio.source", "genlock.mode", "audio.mute",
                                         "audio.level-standard", "picture.brightness",
                                         "system.no-signal"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = (c == '.' || c == '-') ? '_' : c;
                             }
                             return name;
                         });

TEST_F(AgentService, ASetNamedByTheChoicesCodeOrInAnotherCaseIsTaken) {
    StartAgent();
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "on"));
    EXPECT_TRUE(WaitForState("audio.mute", "ON"));
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "0"));
    EXPECT_TRUE(WaitForState("audio.mute", "OFF"));
}

struct BadSet {
    const char* name;
    const char* key;
    const char* payload;
};

class AgentRefusal : public AgentService, public testing::WithParamInterface<BadSet> {};

TEST_P(AgentRefusal, WritesNothingAndSaysWhyOnTheErrorTopic) {
    StartAgent();
    trelda_sim::ClearCallLog();
    BrokerClient controller(broker->Port());
    const std::string topic = kTopics.Set(GetParam().key);
    ASSERT_TRUE(controller.Publish(topic, GetParam().payload));
    const auto error = ErrorFor(topic);
    ASSERT_TRUE(error);
    EXPECT_EQ(JsonText(*error, "payload"), GetParam().payload);
    EXPECT_FALSE(JsonText(*error, "error").empty());
    EXPECT_EQ(centre::test::Writes(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Payloads, AgentRefusal,
                         testing::Values(BadSet{"UnknownKey", "video.nonsense", "1"},
                                         BadSet{"TextNoChoiceHas", "audio.mute", "LOUD"},
                                         BadSet{"CodeNoChoiceHas", "audio.level-standard", "7"},
                                         BadSet{"NumberTooBig", "picture.brightness", "256"},
                                         BadSet{"NumberBelowRange", "picture.brightness", "-1"},
                                         BadSet{"NotANumber", "picture.contrast", "bright"},
                                         BadSet{"Empty", "audio.mute", ""},
                                         BadSet{"ReadOnlyKey", "info.firmware", "9.9.9.9"},
                                         BadSet{"HiddenRow", "genlock.termination", "1"},
                                         BadSet{"ShownOnly", "genlock.mode", "Self-In"}),
                         test_support::RowName);

TEST_F(AgentService, TheRefusalListsWhatTheKeyTakes) {
    StartAgent();
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "LOUD"));
    const auto error = ErrorFor(kTopics.Set("audio.mute"));
    ASSERT_TRUE(error);
    const std::string reason = JsonText(*error, "error");
    EXPECT_NE(reason.find("OFF"), std::string::npos) << reason;
    EXPECT_NE(reason.find("ON"), std::string::npos) << reason;
}

TEST_F(AgentService, ARetainedSetIsNotCarriedOut) {
    // Left on the broker, it would be carried out again at every connection.
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "ON", true));
    StartAgent();
    const auto error = ErrorFor(kTopics.Set("audio.mute"));
    ASSERT_TRUE(error);
    EXPECT_NE(JsonText(*error, "error").find("retained"), std::string::npos);
    EXPECT_EQ(centre::test::Writes(), std::vector<std::string>{});
    EXPECT_EQ(watcher->PayloadsOn(kTopics.State("audio.mute")), std::vector<std::string>{"OFF"});
}

TEST_F(AgentService, BoxLeavingAndComingBack) {
    StartAgent();
    watcher->Clear();
    trelda_sim::SetAttached(false);
    ASSERT_TRUE(watcher->WaitFor(kTopics.Status(), "no-box"));
    // No value of a box that is not there stays retained.
    EXPECT_TRUE(WaitForState("audio.mute", ""));
    EXPECT_TRUE(WaitForState("info.firmware", ""));
    BrokerClient late(broker->Port());
    ASSERT_TRUE(late.Subscribe(kTopics.State("#")));

    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "ON"));
    const auto error = ErrorFor(kTopics.Set("audio.mute"));
    ASSERT_TRUE(error);
    EXPECT_NE(JsonText(*error, "error").find("no model-66 box"), std::string::npos);
    EXPECT_EQ(late.PayloadsOn(kTopics.State("audio.mute")), std::vector<std::string>{});

    trelda_sim::SetAttached(true);
    ASSERT_TRUE(watcher->WaitFor(kTopics.Status(), "online"));
    EXPECT_TRUE(WaitForState("audio.mute", "OFF"));
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "ON"));
    EXPECT_TRUE(WaitForState("audio.mute", "ON"));
}

TEST_F(AgentService, PublishesOnlyWhatChanged) {
    StartAgent();
    watcher->Clear();
    // Changed behind the agent's back, as the box's own panel would.
    trelda_sim::ProcAmpValues picture = trelda_sim::ProcAmp();
    picture.brightness = 200;
    trelda_sim::SetProcAmp(picture);
    ASSERT_TRUE(WaitForState("picture.brightness", "200"));
    // Polls ran in between; no other value was published again (the change
    // is also told on the changes topic, as found at the box).
    for (const ReceivedMessage& message : watcher->Messages()) {
        if (message.topic != kTopics.Changes()) {
            EXPECT_EQ(message.topic, kTopics.State("picture.brightness"));
        }
    }
}

TEST_F(AgentService, BrokerRestartedWithoutMemoryGetsThePictureAgain) {
    StartAgent();
    broker->Stop();
    ASSERT_TRUE(broker->Start()) << broker->Output();
    BrokerClient fresh(broker->Port());
    ASSERT_TRUE(fresh.Subscribe(agent::AgentTopics::EveryTopic()));
    EXPECT_TRUE(fresh.WaitFor(kTopics.Status(), "online"));
    EXPECT_TRUE(fresh.WaitFor(kTopics.State("audio.mute"), "OFF"));
    ASSERT_TRUE(fresh.Publish(kTopics.Set("audio.mute"), "ON"));
    EXPECT_TRUE(fresh.WaitFor(kTopics.State("audio.mute"), "ON"));
}

TEST_F(AgentService, ASetSentWhileTheAgentReconnectsIsNotLost) {
    ASSERT_NO_FATAL_FAILURE(UsePersistentBroker());
    ServiceOptions options = Options();
    // Long enough that the set below reaches the broker first.
    options.broker.reconnectMin = 1000ms;
    StartAgent(options);

    watcher.reset();
    broker->Stop();
    ASSERT_TRUE(broker->Start()) << broker->Output();
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "ON"));
    ASSERT_TRUE(controller.Subscribe(kTopics.State("audio.mute")));
    EXPECT_TRUE(controller.WaitFor(kTopics.State("audio.mute"), "ON"));
}

TEST_F(AgentService, ASecondAgentForTheSameNameRefusesToStart) {
    StartAgent();
    SettingsBox otherBox;
    RunningAgent second(otherBox, Options());
    const auto result = second.WaitForEnd();
    ASSERT_TRUE(result) << "the second agent started";
    EXPECT_EQ(result->end, ServiceEnd::NameTaken);
    EXPECT_NE(result->detail.find("process " + std::to_string(::getpid())), std::string::npos)
        << result->detail;
    // The first one keeps serving.
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "ON"));
    EXPECT_TRUE(WaitForState("audio.mute", "ON"));
}

TEST_F(AgentService, AnAgentPushedOffByAnotherForItsNameStopsInsteadOfFighting) {
    StartAgent();
    // Another agent for the same NAME that skipped the check at start (two
    // started at the same moment): it takes the client id and answers pings.
    SessionOptions options;
    options.host = "127.0.0.1";
    options.port = broker->Port();
    options.clientId = kTopics.ClientId();
    MqttSession* self = nullptr;
    SessionHandlers handlers;
    handlers.connected = [&self] {
        self->Subscribe(kTopics.Ping());
        self->Publish(kTopics.Status(), "online", true);
    };
    handlers.message = [&self](const MqttMessage& ping) {
        self->Publish(kTopics.Pong(), PongFor(ping.payload), false);
    };
    MqttSession other(options, handlers);
    self = &other;
    other.Start();

    const auto result = agent->WaitForEnd();
    ASSERT_TRUE(result) << "the pushed-off agent went on";
    EXPECT_EQ(result->end, ServiceEnd::TakenOver);
    EXPECT_TRUE(other.IsConnected());
}

TEST_F(AgentService, AnAgentForAnotherNameRunsBesideIt) {
    StartAgent();
    SettingsBox otherBox;
    RunningAgent second(otherBox, Options("rack4"));
    EXPECT_TRUE(watcher->WaitFor(AgentTopics("rack4").Status(), "online"));
    EXPECT_EQ(second.Stop().end, ServiceEnd::Stopped);
}

TEST_F(AgentService, StoppingSaysOffline) {
    StartAgent();
    EXPECT_EQ(agent->Stop().end, ServiceEnd::Stopped);
    EXPECT_TRUE(watcher->WaitFor(kTopics.Status(), "offline"));
}

TEST_F(AgentService, ResetRunsTheHardwareResetAndTheBoxComesBack) {
    auto session = centre::settings::BoxSession::Open().session;
    trelda_sim::ClearCallLog();
    session->HardwareReset();
    const std::vector<std::string> resetWrites = centre::test::Writes();
    ASSERT_FALSE(resetWrites.empty());
    session.reset();

    StartAgent();
    watcher->Clear();
    trelda_sim::ClearCallLog();
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Command("reset"), "reset"));
    ASSERT_TRUE(watcher->WaitFor(kTopics.Status(), "no-box"));
    ASSERT_TRUE(watcher->WaitFor(kTopics.Status(), "online"));
    EXPECT_EQ(centre::test::Writes(), resetWrites);
}

TEST_F(AgentService, AnUnknownCommandIsRefused) {
    StartAgent();
    trelda_sim::ClearCallLog();
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Command("reboot"), "1"));
    EXPECT_TRUE(ErrorFor(kTopics.Command("reboot")));
    EXPECT_EQ(centre::test::Writes(), std::vector<std::string>{});
}

// The lock on air: while held, no set and no reset from anyone; the refusal
// says who, since when and why, and the box hears nothing.
class AgentLocked : public AgentService {
protected:
    // Locks the box as the operator `by` and waits for the retained lock.
    QJsonObject Lock(const std::string& by, const std::string& reason) {
        BrokerClient operatorClient(broker->Port());
        EXPECT_TRUE(operatorClient.PublishAs(by, kTopics.Command("lock"), reason));
        const auto lock = watcher->WaitFor([](const ReceivedMessage& m) {
            return m.topic == kTopics.Lock() && !m.payload.empty();
        });
        EXPECT_TRUE(lock) << "no lock";
        return lock ? JsonOf(lock->payload) : QJsonObject();
    }

    // A set and a reset published while locked: each refused with the
    // lock's words, and nothing written to the box.
    void ExpectRefused(const std::string& by, const std::string& reason) {
        trelda_sim::ClearCallLog();
        BrokerClient controller(broker->Port());
        for (const auto& [topic, payload] :
             {std::pair{kTopics.Set("audio.mute"), std::string("ON")},
              std::pair{kTopics.Command("reset"), std::string("reset")}}) {
            ASSERT_TRUE(controller.Publish(topic, payload));
            const auto error = ErrorFor(topic);
            ASSERT_TRUE(error) << topic;
            const std::string text = JsonText(*error, "error");
            EXPECT_NE(text.find("locked on air by " + by + " since "), std::string::npos) << text;
            EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
        EXPECT_EQ(centre::test::Writes(), std::vector<std::string>{});
    }
};

TEST_F(AgentLocked, RefusesSetsAndResetsUntilUnlocked) {
    StartAgent();
    const QJsonObject lock = Lock("maria", "Evening news");
    EXPECT_EQ(JsonText(lock, "by"), "maria");
    EXPECT_EQ(JsonText(lock, "reason"), "Evening news");
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(JsonText(lock, "since")), Qt::ISODate)
                    .isValid())
        << JsonText(lock, "since");
    ExpectRefused("maria", "Evening news");

    BrokerClient controller(broker->Port());
    watcher->Clear();
    ASSERT_TRUE(controller.PublishAs("ben", kTopics.Command("unlock"), "unlock"));
    EXPECT_TRUE(watcher->WaitFor(kTopics.Lock(), ""));
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "ON"));
    EXPECT_TRUE(WaitForState("audio.mute", "ON"));
}

TEST_F(AgentLocked, AControllersLockControlLocksAndUnlocksOnItsOneTopic) {
    StartAgent();
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Command("on-air"), "LOCK"));
    const auto lock = watcher->WaitFor(
        [](const ReceivedMessage& m) { return m.topic == kTopics.Lock() && !m.payload.empty(); });
    ASSERT_TRUE(lock);
    EXPECT_EQ(JsonText(JsonOf(lock->payload), "by"), kUnnamedLocker);
    EXPECT_EQ(JsonText(JsonOf(lock->payload), "reason"), "On air");
    ExpectRefused(kUnnamedLocker, "On air");
    ASSERT_TRUE(controller.Publish(kTopics.Command("on-air"), "UNLOCK"));
    EXPECT_TRUE(watcher->WaitFor(kTopics.Lock(), ""));
}

struct BadLockCommand {
    const char* name;
    const char* command;
    const char* payload;
    bool lockedFirst;
    const char* says; // a part of the refusal
};

// One byte more than a reason may hold.
const std::string kLongReason(kMaxLockReason + 1, 'r');

class AgentLockRefusal : public AgentLocked, public testing::WithParamInterface<BadLockCommand> {};

TEST_P(AgentLockRefusal, ChangesNothingAndSaysWhy) {
    StartAgent();
    if (GetParam().lockedFirst) {
        Lock("maria", "Evening news");
    }
    const std::vector<std::string> locks = watcher->PayloadsOn(kTopics.Lock());
    BrokerClient controller(broker->Port());
    const std::string topic = kTopics.Command(GetParam().command);
    ASSERT_TRUE(controller.Publish(topic, GetParam().payload));
    const auto error = ErrorFor(topic);
    ASSERT_TRUE(error);
    EXPECT_NE(JsonText(*error, "error").find(GetParam().says), std::string::npos)
        << JsonText(*error, "error");
    EXPECT_EQ(watcher->PayloadsOn(kTopics.Lock()), locks) << "the lock changed";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AgentLockRefusal,
    testing::Values(BadLockCommand{"LockWithoutReason", "lock", "", false, "reason"},
                    BadLockCommand{"ReasonTooLong", "lock", kLongReason.c_str(), false,
                                   "at most 200 bytes"},
                    BadLockCommand{"LockedAlready", "lock", "Late news", true,
                                   "already locked on air by maria"},
                    BadLockCommand{"UnlockWithAnotherPayload", "unlock", "yes", true, "\"unlock\""},
                    BadLockCommand{"UnlockWhenNotLocked", "unlock", "unlock", false, "not locked"},
                    BadLockCommand{"OnAirWithAnotherPayload", "on-air", "ON", false, "LOCK"}),
    test_support::RowName);

TEST_F(AgentLocked, TheLockOutlivesARestartOfTheAgent) {
    StartAgent();
    const QJsonObject lock = Lock("maria", "Evening news");
    agent.reset();
    ASSERT_TRUE(watcher->WaitFor(kTopics.Status(), "offline"));
    watcher->Clear();
    StartAgent();
    ExpectRefused("maria", "Evening news");
    // Published again as it was, not taken anew.
    const auto again = watcher->PayloadsOn(kTopics.Lock());
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(JsonOf(again.back()), lock);
}

TEST_F(AgentLocked, TheLockOutlivesARestartOfTheBrokerWithPersistence) {
    ASSERT_NO_FATAL_FAILURE(UsePersistentBroker());
    StartAgent();
    Lock("maria", "Evening news");
    // Both go: the agent first, so that only the broker's memory holds it.
    agent.reset();
    watcher.reset();
    broker->Stop();
    ASSERT_TRUE(broker->Start()) << broker->Output();
    watcher = std::make_unique<BrokerClient>(broker->Port());
    ASSERT_TRUE(watcher->Subscribe(agent::AgentTopics::EveryTopic()));
    StartAgent();
    ExpectRefused("maria", "Evening news");
}

TEST_F(AgentLocked, ABrokerThatForgotTheLockIsToldItAgain) {
    StartAgent();
    Lock("maria", "Evening news");
    watcher.reset();
    broker->Stop();
    ASSERT_TRUE(broker->Start()) << broker->Output();
    watcher = std::make_unique<BrokerClient>(broker->Port());
    ASSERT_TRUE(watcher->Subscribe(agent::AgentTopics::EveryTopic()));
    const auto lock = watcher->WaitFor(
        [](const ReceivedMessage& m) { return m.topic == kTopics.Lock() && !m.payload.empty(); });
    ASSERT_TRUE(lock);
    EXPECT_EQ(JsonText(JsonOf(lock->payload), "by"), "maria");
    ASSERT_TRUE(watcher->WaitFor(kTopics.Status(), "online"));
    ExpectRefused("maria", "Evening news");
}

// The retained lock is the agent's: one someone else published (emptied, or
// another holder) is answered with the agent's own at once, locked or not.
TEST_F(AgentLocked, ARetainedLockTheAgentDidNotPublishIsAnsweredWithItsOwn) {
    StartAgent();
    const QJsonObject lock = Lock("maria", "Evening news");
    BrokerClient stranger(broker->Port());
    for (const std::string& forged :
         {std::string(), std::string(R"({"by":"eve","reason":"x","since":""})")}) {
        watcher->Clear();
        ASSERT_TRUE(stranger.Publish(kTopics.Lock(), forged, true));
        const auto again = watcher->WaitFor([](const ReceivedMessage& m) {
            return m.topic == kTopics.Lock() && m.payload.find("maria") != std::string::npos;
        });
        ASSERT_TRUE(again) << "the agent did not answer " << forged;
        EXPECT_EQ(JsonOf(again->payload), lock);
    }
    ExpectRefused("maria", "Evening news");

    // Unlocked, a forged lock is cleared again: unlocking is a command only.
    BrokerClient operatorClient(broker->Port());
    ASSERT_TRUE(operatorClient.Publish(kTopics.Command("unlock"), "unlock"));
    ASSERT_TRUE(watcher->WaitFor(kTopics.Lock(), ""));
    watcher->Clear();
    ASSERT_TRUE(stranger.Publish(kTopics.Lock(), R"({"by":"eve","reason":"x","since":""})", true));
    EXPECT_TRUE(watcher->WaitFor(kTopics.Lock(), ""));
}

TEST_F(AgentLocked, AnUnreadableLockOnTheBrokerKeepsTheBoxLocked) {
    BrokerClient stranger(broker->Port());
    ASSERT_TRUE(stranger.Publish(kTopics.Lock(), "not json", true));
    StartAgent();
    ExpectRefused("(unknown)", "could not be read");
}

TEST_F(AgentLocked, OtherSourcesAskTheSameLock) {
    auto shared = std::make_shared<AgentLock>(LockStateFileIn(StateFolder(), kName));
    ServiceOptions options = Options();
    options.lock = shared;
    StartAgent(options);
    EXPECT_FALSE(shared->Held());
    Lock("maria", "Evening news");
    const auto held = shared->Held();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->by, "maria");
    EXPECT_EQ(held->reason, "Evening news");
}

// The lock kept in the agent's state file: at start the file is the truth,
// whatever the broker's retained lock says.
class AgentLockKept : public AgentLocked {
protected:
    void StopAgent() {
        agent.reset();
        ASSERT_TRUE(watcher->WaitFor(kTopics.Status(), "offline"));
    }

    // A newcomer to the broker finds the retained lock the agent published
    // naming `by`.
    void ExpectRetainedLockBy(const std::string& by) {
        BrokerClient late(broker->Port());
        ASSERT_TRUE(late.Subscribe(kTopics.Lock()));
        const auto lock = late.WaitForTopic(kTopics.Lock());
        ASSERT_TRUE(lock) << "no retained lock";
        EXPECT_EQ(JsonText(JsonOf(*lock), "by"), by) << *lock;
    }

    void RestartBrokerWithoutPersistence() {
        watcher.reset();
        broker->Stop();
        ASSERT_TRUE(broker->Start()) << broker->Output();
        watcher = std::make_unique<BrokerClient>(broker->Port());
        ASSERT_TRUE(watcher->Subscribe(agent::AgentTopics::EveryTopic()));
    }

    std::filesystem::path StateFile() const { return LockStateFileIn(StateFolder(), kName); }
};

// What happens to the broker's retained lock while the agent is down.
enum class WhileDown { EmptiedByAClient, BrokerRestartedWithoutPersistence, AnotherLockRetained };

struct RetainedLockCase {
    const char* name;
    WhileDown whileDown;
};

class AgentLockKeptOverARestart : public AgentLockKept,
                                  public testing::WithParamInterface<RetainedLockCase> {};

TEST_P(AgentLockKeptOverARestart, TheBoxStaysLockedByItsHolder) {
    StartAgent();
    Lock("maria", "Evening news");
    ASSERT_NO_FATAL_FAILURE(StopAgent());
    switch (GetParam().whileDown) {
    case WhileDown::EmptiedByAClient: {
        BrokerClient stranger(broker->Port());
        ASSERT_TRUE(stranger.Publish(kTopics.Lock(), "", true));
        break;
    }
    case WhileDown::BrokerRestartedWithoutPersistence:
        ASSERT_NO_FATAL_FAILURE(RestartBrokerWithoutPersistence());
        break;
    case WhileDown::AnotherLockRetained: {
        BrokerClient stranger(broker->Port());
        ASSERT_TRUE(stranger.Publish(
            kTopics.Lock(), R"({"by":"mallory","reason":"forged","since":"2026-12-17T21:40:05Z"})",
            true));
        break;
    }
    }
    StartAgent();
    ExpectRefused("maria", "Evening news");
    ExpectRetainedLockBy("maria");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentLockKeptOverARestart,
    testing::Values(RetainedLockCase{"EmptiedByAClient", WhileDown::EmptiedByAClient},
                    RetainedLockCase{"BrokerRestartedWithoutPersistence",
                                     WhileDown::BrokerRestartedWithoutPersistence},
                    RetainedLockCase{"AnotherLockRetained", WhileDown::AnotherLockRetained}),
    test_support::RowName);

TEST_F(AgentLockKept, AnUnlockedBoxStaysUnlockedWhateverTheBrokerRetained) {
    StartAgent();
    ASSERT_NO_FATAL_FAILURE(StopAgent());
    BrokerClient stranger(broker->Port());
    ASSERT_TRUE(stranger.Publish(
        kTopics.Lock(), R"({"by":"mallory","reason":"forged","since":"2026-12-17T21:40:05Z"})",
        true));
    StartAgent();
    BrokerClient controller(broker->Port());
    ASSERT_TRUE(controller.Publish(kTopics.Set("audio.mute"), "ON"));
    EXPECT_TRUE(WaitForState("audio.mute", "ON"));
}

// An agent of the version that kept the lock on the broker alone: the
// retained lock is taken once and kept in the new state file.
TEST_F(AgentLockKept, ALockKeptOnlyOnTheBrokerIsTakenIntoTheStateFileOnce) {
    ASSERT_FALSE(std::filesystem::exists(StateFile()));
    BrokerClient stranger(broker->Port());
    ASSERT_TRUE(stranger.Publish(
        kTopics.Lock(), R"({"by":"maria","reason":"Evening news","since":"2026-12-17T21:40:05Z"})",
        true));
    StartAgent();
    ExpectRefused("maria", "Evening news");
    ASSERT_NO_FATAL_FAILURE(StopAgent());
    EXPECT_EQ(ReadLockState(StateFile()).held,
              (LockHolder{"maria", "Evening news", "2026-12-17T21:40:05Z"}));

    ASSERT_TRUE(stranger.Publish(kTopics.Lock(), "", true));
    StartAgent();
    ExpectRefused("maria", "Evening news");
    ExpectRetainedLockBy("maria");
}

TEST_F(AgentLockKept, AnUnreadableStateFileKeepsTheBoxLocked) {
    test_support::WriteBytes(StateFile(), R"({"lock":{"by":"maria")");
    StartAgent();
    ExpectRefused(kUnknownLocker, "state file could not be read");
    ExpectRetainedLockBy(kUnknownLocker);
}

TEST_F(AgentLockKept, AStateFileThatCannotBeWrittenNeverUnlocksTheBox) {
    test::LogLines log;
    ServiceOptions options = Options();
    options.log = log.Sink();
    StartAgent(options);
    // The state folder turns into a file: nothing can be written in it, not
    // even by root.
    const std::filesystem::path away = folder.Path() / "state-away";
    std::filesystem::rename(StateFolder(), away);
    test_support::WriteBytes(StateFolder(), "");

    // A take that cannot be saved still holds, and says so in the log.
    Lock("maria", "Evening news");
    ExpectRefused("maria", "Evening news");
    EXPECT_NE(log.Text().find("cannot save the lock in " + StateFile().string()), std::string::npos)
        << log.Text();

    // A release that cannot be saved is refused: the box stays locked.
    BrokerClient controller(broker->Port());
    const std::string unlock = kTopics.Command("unlock");
    ASSERT_TRUE(controller.PublishAs("ben", unlock, "unlock"));
    const auto error = ErrorFor(unlock);
    ASSERT_TRUE(error);
    EXPECT_NE(JsonText(*error, "error").find("stays locked"), std::string::npos)
        << JsonText(*error, "error");
    ExpectRefused("maria", "Evening news");
    ExpectRetainedLockBy("maria");

    // Once the file can be written again, the release goes through.
    std::filesystem::remove(StateFolder());
    std::filesystem::rename(away, StateFolder());
    watcher->Clear();
    ASSERT_TRUE(controller.PublishAs("ben", unlock, "unlock"));
    EXPECT_TRUE(watcher->WaitFor(kTopics.Lock(), ""));
    EXPECT_EQ(ReadLockState(StateFile()).kind, LockState::Kind::Kept);
    EXPECT_EQ(ReadLockState(StateFile()).held, std::nullopt);
}

TEST_F(AgentService, CredentialsAreGivenToTheBroker) {
    test_support::BrokerSetup setup;
    setup.users = {{"studio", "s3cret"}};
    watcher.reset();
    broker = std::make_unique<MosquittoBroker>(folder.Path(), setup);
    watcher = std::make_unique<BrokerClient>(broker->Port(), "studio", "s3cret");
    ASSERT_TRUE(watcher->Subscribe(agent::AgentTopics::EveryTopic()));

    ServiceOptions wrong = Options();
    wrong.broker.credentials = BrokerCredentials{"studio", "guess"};
    RunningAgent refused(box, wrong);
    const auto result = refused.WaitForEnd();
    ASSERT_TRUE(result) << "the broker let it in";
    EXPECT_EQ(result->end, ServiceEnd::BrokerUnreachable);
    EXPECT_NE(result->detail.find("authori"), std::string::npos) << result->detail;

    ServiceOptions right = Options();
    right.broker.credentials = BrokerCredentials{"studio", "s3cret"};
    StartAgent(right);
}

// Discovery: one retained document per control, each naming the agent's
// topics.
class AgentDiscovery : public AgentService {
protected:
    void SetUp() override {
        ServiceOptions options = Options();
        options.discovery = true;
        StartAgent(options);
    }

    QJsonObject Config(const std::string& component, const std::string& object) {
        const auto config = watcher->WaitForTopic("homeassistant/" + component + "/tolvik_rack3/" +
                                                  object + "/config");
        EXPECT_TRUE(config) << component << " " << object;
        return config ? JsonOf(*config) : QJsonObject();
    }
};

TEST_F(AgentDiscovery, AnOptionRowIsASelectOfItsChoices) {
    const QJsonObject select = Config("select", "audio_mute");
    EXPECT_EQ(JsonText(select, "state_topic"), kTopics.State("audio.mute"));
    EXPECT_EQ(JsonText(select, "command_topic"), kTopics.Set("audio.mute"));
    EXPECT_EQ(select.value(QStringLiteral("options")).toArray(),
              (QJsonArray{QStringLiteral("OFF"), QStringLiteral("ON")}));
    EXPECT_EQ(JsonText(select, "unique_id"), "tolvik_rack3_audio_mute");
    // The entity id it starts with, "DOMAIN.SLUG"; the deprecated object_id
    // is gone.
    EXPECT_EQ(JsonText(select, "default_entity_id"), "select.tolvik_rack3_audio_mute");
    EXPECT_FALSE(select.contains(QStringLiteral("object_id")));
    const QJsonObject origin = select.value(QStringLiteral("origin")).toObject();
    EXPECT_EQ(JsonText(origin, "name"), "tessivar");
    EXPECT_EQ(JsonText(origin, "sw_version"), TOLVIK_VERSION);
    EXPECT_FALSE(JsonText(origin, "support_url").empty());
    const QJsonObject device = select.value(QStringLiteral("device")).toObject();
    EXPECT_EQ(device.value(QStringLiteral("identifiers")).toArray(),
              QJsonArray{QStringLiteral("tolvik_rack3")});
    EXPECT_EQ(JsonText(device, "sw_version"), "0.1.2.6 (CPLD:0.1.0.1)");
    const QJsonObject availability =
        select.value(QStringLiteral("availability")).toArray().first().toObject();
    EXPECT_EQ(JsonText(availability, "topic"), kTopics.Status());
}

TEST_F(AgentDiscovery, TheLockOnAirIsALockOnItsOneCommandTopic) {
    const QJsonObject lock = Config("lock", "lock");
    EXPECT_EQ(JsonText(lock, "name"), "On air");
    EXPECT_EQ(JsonText(lock, "command_topic"), kTopics.Command("on-air"));
    EXPECT_EQ(JsonText(lock, "payload_lock"), "LOCK");
    EXPECT_EQ(JsonText(lock, "payload_unlock"), "UNLOCK");
    EXPECT_EQ(JsonText(lock, "state_topic"), kTopics.Lock());
    EXPECT_EQ(JsonText(lock, "default_entity_id"), "lock.tolvik_rack3_lock");
    // The reset button says what a press does.
    const QJsonObject reset = Config("button", "command_reset");
    EXPECT_NE(JsonText(reset, "json_attributes_template").find("factory value"), std::string::npos);
}

TEST_F(AgentDiscovery, APictureControlIsANumberWithItsRange) {
    const QJsonObject number = Config("number", "picture_brightness");
    EXPECT_EQ(JsonText(number, "command_topic"), kTopics.Set("picture.brightness"));
    EXPECT_EQ(number.value(QStringLiteral("min")).toInt(), 0);
    EXPECT_EQ(number.value(QStringLiteral("max")).toInt(), 255);
    EXPECT_TRUE(Config("number", "genlock_vertical_delay").contains(QStringLiteral("max")));
}

TEST_F(AgentDiscovery, AnInformationTextIsASensorAndResetAButton) {
    const QJsonObject sensor = Config("sensor", "info_firmware");
    EXPECT_EQ(JsonText(sensor, "default_entity_id"), "sensor.tolvik_rack3_info_firmware");
    EXPECT_EQ(JsonText(sensor, "state_topic"), kTopics.State("info.firmware"));
    EXPECT_FALSE(sensor.contains(QStringLiteral("command_topic")));
    const QJsonObject button = Config("button", "command_reset");
    EXPECT_EQ(JsonText(button, "command_topic"), kTopics.Command("reset"));
    EXPECT_EQ(JsonText(button, "payload_press"), "reset");
}

TEST_F(AgentDiscovery, EveryKeyTheResetAndTheLockHaveOneEach) {
    // The lock's is the last one published.
    ASSERT_TRUE(Config("lock", "lock").contains(QStringLiteral("name")));
    std::size_t configs = 0;
    for (const ReceivedMessage& message : watcher->Messages()) {
        configs += message.topic.starts_with("homeassistant/") ? 1 : 0;
    }
    EXPECT_EQ(configs, centre::settings::Keys().size() + 2);
}

TEST_F(AgentDiscovery, ASelectListsEveryTextItsStateMayShow) {
    EXPECT_EQ(Config("select", "genlock_mode").value(QStringLiteral("options")).toArray(),
              (QJsonArray{QStringLiteral("Free-Run"), QStringLiteral("Ref-In"),
                          QStringLiteral("Self-In")}));
    EXPECT_TRUE(Config("select", "audio_source")
                    .value(QStringLiteral("options"))
                    .toArray()
                    .contains(QStringLiteral("Mix Audio")));
    // Its row is hidden: the termination is shown, never set.
    EXPECT_FALSE(Config("sensor", "genlock_termination").contains(QStringLiteral("command_topic")));
}

// A number carries the limits the box allows now, and is published again
// when a genlock change moves them: no delay while free-running, the
// reference's lines and clocks once genlocked (reference code 10).
TEST_F(AgentDiscovery, ANumberCarriesTheLimitsTheBoxAllowsNow) {
    const QJsonObject freeRunning = Config("number", "genlock_vertical_delay");
    EXPECT_EQ(freeRunning.value(QStringLiteral("min")).toInt(), 0);
    EXPECT_EQ(freeRunning.value(QStringLiteral("max")).toInt(), 0);
    ASSERT_TRUE(watcher->Publish(kTopics.Set("genlock.mode"), "Ref-In"));
    const auto limitOn = [&](const std::string& object, int maximum) {
        const std::string topic = "homeassistant/number/tolvik_rack3/" + object + "/config";
        return watcher
            ->WaitFor([&](const ReceivedMessage& m) {
                return m.topic == topic &&
                       JsonOf(m.payload).value(QStringLiteral("max")).toInt() == maximum;
            })
            .has_value();
    };
    EXPECT_TRUE(limitOn("genlock_vertical_delay", 1125));
    EXPECT_TRUE(limitOn("genlock_horizontal_delay", 2200));
    // Retained: a controller that comes later finds the limits of now.
    BrokerClient late(broker->Port());
    ASSERT_TRUE(late.Subscribe("homeassistant/number/tolvik_rack3/genlock_vertical_delay/config"));
    const auto config =
        late.WaitForTopic("homeassistant/number/tolvik_rack3/genlock_vertical_delay/config");
    ASSERT_TRUE(config);
    EXPECT_EQ(JsonOf(*config).value(QStringLiteral("max")).toInt(), 1125);
}

// The keys topic: the catalogue as `tessivar keys --json` prints it, and
// what the box allows now, again when that changes.
TEST_F(AgentService, TheKeysTopicFollowsWhatTheBoxAllows) {
    StartAgent();
    const auto allowedSources = [](const std::string& payload) {
        for (const QJsonValue key :
             QJsonDocument::fromJson(QByteArray::fromStdString(payload)).array()) {
            if (key.toObject().value(QStringLiteral("key")).toString() == "audio.source") {
                return key.toObject().value(QStringLiteral("allowed")).toArray();
            }
        }
        return QJsonArray();
    };
    // Retained: a controller that comes later finds it.
    BrokerClient late(broker->Port());
    ASSERT_TRUE(late.Subscribe(kTopics.Keys()));
    const auto keys =
        late.WaitFor([&](const ReceivedMessage& m) { return m.topic == kTopics.Keys(); });
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->retained);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(keys->payload)).array().size(),
              static_cast<qsizetype>(centre::settings::Keys().size()));
    EXPECT_EQ(allowedSources(keys->payload), (QJsonArray{0, 1, 2, 3}));

    // A VGA input leaves "HDMI" out of the audio page's steps.
    ASSERT_TRUE(watcher->Publish(kTopics.Set("video.input-source"), "VGA"));
    EXPECT_TRUE(watcher->WaitFor([&](const ReceivedMessage& m) {
        return m.topic == kTopics.Keys() && allowedSources(m.payload) == QJsonArray{0, 1, 3};
    }));
}

} // namespace
} // namespace agent
