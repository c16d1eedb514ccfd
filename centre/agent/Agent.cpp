#include "Agent.h"

#include "AgentName.h"
#include "Discovery.h"
#include "DiscoveryLimits.h"
#include "NameClaim.h"
#include "PayloadText.h"
#include "SettingKeys.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <utility>

namespace agent {
namespace {

std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

Agent::Agent(AgentBox& box, MqttSession& session, AgentTopics topics, AgentOptions options,
             AgentLock& lock)
    : m_box(box), m_session(session), m_topics(std::move(topics)), m_options(std::move(options)),
      m_lock(lock), m_keys(m_box.Keys()) {}

void Agent::Poll() {
    const bool present = m_box.Poll();
    if (present != m_present) {
        Log(present ? "box attached" : "box gone");
    }
    m_present = present;
    if (present) {
        // A value this agent did not write was changed at the box.
        PublishValues(m_box.Values(), {{}, std::string(kViaBox)});
        PublishInfo(m_box.Info(), false);
    } else {
        ForgetValues();
        PublishInfo({}, false);
    }
    PublishKeys(false);
    PublishStatus(false);
}

void Agent::OnConnected() {
    m_connected = true;
    // Retained sets and commands keep their retain flag when they arrive
    // live too, so that they are refused then as well (MQTT 5; a 3.1.1
    // broker clears the flag on live delivery).
    m_session.Subscribe(m_topics.AllSets(), 1, true);
    m_session.Subscribe(m_topics.AllCommands(), 1, true);
    m_session.Subscribe(m_topics.Ping());
    if (m_options.discovery) {
        PublishDiscovery(true);
    }
    PublishAllValues();
    // The broker may have lost the lock in a restart: the agent's is the one.
    PublishLock();
    PublishInfo(m_info, true);
    PublishKeys(true);
    PublishStatus(true);
}

void Agent::OnDisconnected() {
    m_connected = false;
}

void Agent::Publish(const std::string& topic, const std::string& payload, bool retain) {
    if (m_connected) {
        m_session.Publish(topic, payload, retain);
    }
}

void Agent::OnMessage(const MqttMessage& message) {
    if (message.topic == m_topics.Ping()) {
        Publish(m_topics.Pong(), PongFor(message.payload), false);
        return;
    }
    // Every other message came through set/+ or command/+: each one is
    // carried out or answered on the error topic.
    if (message.Cut()) {
        PublishError(message, "the payload of " + std::to_string(message.size) +
                                  " bytes is too long (at most " + std::to_string(kMaxPayload) +
                                  ")");
    } else if (HasControlCharacter(message.payload)) {
        PublishError(message, "the payload holds a control character");
    } else if (const auto key = m_topics.KeyOfSet(message.topic)) {
        ApplySet(*key, message);
    } else if (const auto command = m_topics.CommandOf(message.topic)) {
        RunCommand(*command, message);
    } else {
        PublishError(message, "no key or command named: publish to " + m_topics.Set("KEY") +
                                  " or " + m_topics.Command("COMMAND"));
    }
}

void Agent::ApplySet(const std::string& key, const MqttMessage& message) {
    // A retained set would be carried out again at every reconnection, over
    // whatever was set since.
    if (message.retained) {
        PublishError(message, "a retained set is not carried out; publish sets without retain");
        return;
    }
    if (key.size() > kMaxKeyLength || HasControlCharacter(key)) {
        PublishError(message, "unknown key");
        return;
    }
    if (RefusedByLock(message)) {
        return;
    }
    if (!m_present) {
        PublishError(message, "no model-66 box is attached");
        return;
    }
    const SetOutcome outcome = m_box.SetValue(key, message.payload);
    if (!outcome.problem.empty()) {
        PublishError(message, outcome.problem);
    }
    if (!outcome.written) {
        return;
    }
    Log("set " + key + "=" + Excerpt(message.payload, message.size, kPayloadExcerpt) +
        (message.actor.empty() ? std::string() : " by " + message.actor));
    PublishValues(m_box.ReadValues(), {message.actor, std::string(kViaMqtt)}, key);
    PublishKeys(false);
}

void Agent::RunCommand(const std::string& command, const MqttMessage& message) {
    if (message.retained) {
        PublishError(message, "a retained command is not carried out; publish it without retain");
        return;
    }
    if (command == kCommandLock || command == kCommandUnlock || command == kCommandOnAir) {
        RunLockCommand(command, message);
        return;
    }
    if (command != kCommandReset) {
        PublishError(message, "unknown command; the commands are \"reset\", \"lock\", "
                              "\"unlock\" and \"on-air\"");
        return;
    }
    // An empty message is what clears a retained one: never a command.
    if (message.payload != kPayloadReset) {
        PublishError(message, "the reset is carried out for the payload \"reset\" only");
        return;
    }
    if (RefusedByLock(message)) {
        return;
    }
    if (!m_present) {
        PublishError(message, "no model-66 box is attached");
        return;
    }
    ResetBox({message.actor, std::string(kViaMqtt)});
}

void Agent::ResetBox(const ChangeSource& source) {
    Log("hardware reset" + (source.by.empty() ? std::string() : " by " + source.by));
    m_box.Reset();
    PublishChange({RecordTime(std::chrono::system_clock::now()), std::string(kResetKey), {}, {},
                   source.by, source.via});
    // The box restarts: it counts as gone until a poll finds it again.
    m_present = false;
    ForgetValues();
    PublishInfo({}, false);
    PublishKeys(false);
    PublishStatus(false);
}

namespace {

// A peer's request as the set/KEY message it stands for, so that its
// answer on the error topic reads as one to MQTT.
MqttMessage PeerMessage(const std::string& topic, const std::string& value) {
    return {topic, value.substr(0, kMaxPayload), false, value.size()};
}

std::string FromWhom(const PeerSource& source) {
    return " (via " + source.via + " by " + source.by + ")";
}

} // namespace

std::optional<PeerLock> Agent::Locked() const {
    const auto held = m_lock.Held();
    if (!held) {
        return std::nullopt;
    }
    return PeerLock{held->by, held->reason};
}

SetOutcome Agent::SetFrom(const std::string& key, const std::string& value,
                          const PeerSource& source, KeyValues& readBack) {
    const MqttMessage message = PeerMessage(m_topics.Set(key), value);
    if (const auto refusal = m_lock.Refusal()) {
        PublishError(message, *refusal + FromWhom(source));
        return {false, *refusal};
    }
    if (!m_present) {
        PublishError(message, "no model-66 box is attached" + FromWhom(source));
        return {false, "no model-66 box is attached"};
    }
    const SetOutcome outcome = m_box.SetValue(key, value);
    if (!outcome.problem.empty()) {
        PublishError(message, outcome.problem + FromWhom(source));
    }
    if (!outcome.written) {
        return outcome;
    }
    Log("set " + key + "=" + Excerpt(message.payload, message.size, kPayloadExcerpt) +
        FromWhom(source));
    readBack = m_box.ReadValues();
    PublishValues(readBack, {source.by, source.via}, key);
    PublishKeys(false);
    return outcome;
}

bool Agent::ResetFrom(const PeerSource& source) {
    const MqttMessage message =
        PeerMessage(m_topics.Command(kCommandReset), std::string(kPayloadReset));
    if (const auto refusal = m_lock.Refusal()) {
        PublishError(message, *refusal + FromWhom(source));
        return false;
    }
    if (!m_present) {
        PublishError(message, "no model-66 box is attached" + FromWhom(source));
        return false;
    }
    ResetBox({source.by, source.via});
    return true;
}

void Agent::RefusedFrom(const std::string& key, const std::string& value,
                        const std::string& reason, const PeerSource& source) {
    const std::string topic =
        key == kCommandReset ? m_topics.Command(kCommandReset) : m_topics.Set(key);
    PublishError(PeerMessage(topic, value), reason + FromWhom(source));
}

void Agent::PublishError(const MqttMessage& message, const std::string& reason) {
    const std::string topic = Excerpt(message.topic, message.topic.size(), kTopicExcerpt);
    const std::string payload = Excerpt(message.payload, message.size, kPayloadExcerpt);
    QJsonObject error;
    error.insert(QStringLiteral("topic"), QString::fromStdString(topic));
    error.insert(QStringLiteral("payload"), QString::fromStdString(payload));
    error.insert(QStringLiteral("error"), QString::fromStdString(reason));
    // Logged first: whoever sees the answer finds the refusal in the log.
    Log("refused " + topic + " \"" + payload + "\": " + reason);
    Publish(m_topics.Error(), Json(error), false);
}

void Agent::PublishValues(const KeyValues& values, const ChangeSource& source,
                          const std::string& alsoKey) {
    const std::vector<ChangeRecord> changes =
        ChangesBetween(m_values, values, source, RecordTime(std::chrono::system_clock::now()));
    for (const auto& [key, value] : values) {
        const auto published = m_values.find(key);
        if (published != m_values.end() && published->second == value && key != alsoKey) {
            continue;
        }
        m_values[key] = value;
        Publish(m_topics.State(key), value, true);
        if (m_options.trace) {
            m_options.trace(key + " = \"" + value + "\"");
        }
    }
    for (const ChangeRecord& change : changes) {
        PublishChange(change);
    }
}

void Agent::PublishChange(const ChangeRecord& record) {
    Publish(m_topics.Changes(), ChangeRecordJson(record), false);
}

void Agent::PublishAllValues() {
    // Every key: one whose value is not known (no box, a read that failed)
    // has its retained value removed, which may be left from before.
    for (const KeyDescription& key : m_keys) {
        const auto value = m_values.find(key.key);
        Publish(m_topics.State(key.key), value == m_values.end() ? std::string() : value->second,
                true);
    }
}

void Agent::ForgetValues() {
    // An empty retained message removes the retained value.
    for (const auto& [key, value] : m_values) {
        Publish(m_topics.State(key), {}, true);
    }
    m_values.clear();
}

void Agent::PublishInfo(const QJsonObject& info, bool always) {
    m_info = info;
    QJsonObject document = info;
    document.insert(QStringLiteral("name"), QString::fromStdString(m_topics.Name()));
    document.insert(QStringLiteral("host"), QString::fromStdString(DefaultAgentName()));
    document.insert(QStringLiteral("box"), m_present);
    const std::string payload = Json(document);
    if (payload == m_infoPublished && !always) {
        return;
    }
    m_infoPublished = payload;
    Publish(m_topics.Info(), payload, true);
}

void Agent::PublishKeys(bool always) {
    // Without a box the catalogue alone; with one, what it allows now.
    const std::string keys = m_box.KeysJson();
    if (keys == m_keysPublished && !always) {
        return;
    }
    m_keysPublished = keys;
    Publish(m_topics.Keys(), keys, true);
    if (m_options.discovery) {
        PublishDiscovery(false); // the numbers' limits follow the box
    }
}

void Agent::PublishStatus(bool always) {
    const std::string status(m_present ? kStatusOnline : kStatusNoBox);
    if (status == m_statusPublished && !always) {
        return;
    }
    m_statusPublished = status;
    Publish(m_topics.Status(), status, true);
}

void Agent::PublishOffline() {
    m_statusPublished = std::string(kStatusOffline);
    Publish(m_topics.Status(), m_statusPublished, true);
}

void Agent::PublishDiscovery(bool always) {
    // The firmware key's value names the box's software in the device block.
    const auto firmware = m_values.find(centre::settings::FirmwareKey().name);
    for (const DiscoveryMessage& message :
         DiscoveryMessages(m_topics, WithLimitsNow(m_keys, m_keysPublished),
                           firmware == m_values.end() ? std::string() : firmware->second)) {
        std::string& published = m_discoveryPublished[message.topic];
        if (published == message.payload && !always) {
            continue;
        }
        published = message.payload;
        Publish(message.topic, message.payload, true);
    }
}

void Agent::Log(const std::string& line) const {
    if (m_options.log) {
        m_options.log(OneLine(line));
    }
}

} // namespace agent
