#include "Agent.h"

#include "AgentName.h"
#include "Discovery.h"
#include "KeyCatalogueJson.h"
#include "LockDocument.h"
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
      m_lock(lock) {}

void Agent::Poll() {
    const bool present = m_box.Poll();
    if (present != m_present) {
        Log(present ? "box attached" : "box gone");
    }
    m_present = present;
    if (present) {
        // A value this agent did not write was changed at the box.
        PublishValues(m_box.Values(), {std::string(kViaBox), {}});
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
    // The lock is the agent's: a retained one it did not publish is answered.
    m_session.Subscribe(m_topics.Lock(), 1, true);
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
    if (message.topic == m_topics.Lock()) {
        TakeLockDocument(message);
        return;
    }
    // Every other message came through set/+ or command/+: each one is a
    // request at the door or answered on the error topic.
    if (const auto key = m_topics.KeyOfSet(message.topic)) {
        TakeSet(*key, message);
    } else if (const auto command = m_topics.CommandOf(message.topic)) {
        TakeCommand(*command, message);
    } else {
        AnswerUnaddressed(message, "no key or command named: publish to " + m_topics.Set("KEY") +
                                       " or " + m_topics.Command("COMMAND"));
    }
}

namespace {

// Why the MQTT front cannot read `message` as a request; empty when it can.
std::string Unreadable(const MqttMessage& message, std::size_t limit, const char* what) {
    if (message.size > limit) {
        return "the payload of " + std::to_string(message.size) + " bytes is too long (at most " +
               std::to_string(limit) + ")";
    }
    if (HasControlCharacter(message.payload)) {
        return "the payload holds a control character";
    }
    // A retained request would be carried out again at every reconnection,
    // over whatever was done since.
    if (message.retained) {
        return std::string("a retained ") + what + " is not carried out; publish it without retain";
    }
    return {};
}

RequestSource FromMqtt(const MqttMessage& message) {
    return {std::string(kViaMqtt), message.actor};
}

// command/set's payload: {"KEY":"VALUE",...}, numbers taken as their text;
// the reason as text when it is not one.
std::vector<std::pair<std::string, std::string>> ValuesOf(const std::string& payload,
                                                          std::string& problem) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(payload));
    std::vector<std::pair<std::string, std::string>> values;
    if (!document.isObject() || document.object().isEmpty()) {
        problem = "command/set takes a JSON object of at least one \"KEY\": \"VALUE\"";
        return values;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A name that cannot be a key is quoted short and escaped, never kept.
        const std::string key = it.key().toStdString();
        if (!IsKeyName(key)) {
            problem = "not a key: " + Excerpt(key, key.size(), kPayloadExcerpt);
        } else if (it.value().isString()) {
            values.emplace_back(key, it.value().toString().toStdString());
        } else if (it.value().isDouble()) {
            values.emplace_back(key, QString::number(it.value().toDouble(), 'g', 17).toStdString());
        } else {
            problem = "the value of " + key + " is neither a text nor a number";
        }
    }
    return values;
}

} // namespace

void Agent::TakeSet(const std::string& key, const MqttMessage& message) {
    if (!IsKeyName(key)) {
        AnswerUnaddressed(message, "unknown key");
        return;
    }
    Request request;
    request.values = {{key, message.payload}};
    request.unreadable = Unreadable(message, kMaxPayload, "set");
    request.sent = message.payload;
    request.sentSize = message.size;
    Handle(request, FromMqtt(message));
}

void Agent::TakeCommand(const std::string& command, const MqttMessage& message) {
    Request request;
    if (command == kCommandSet) {
        request.kind = Request::Kind::Set;
        request.unreadable = Unreadable(message, kMaxSetManyPayload, "set");
        if (request.unreadable.empty()) {
            request.values = ValuesOf(message.payload, request.unreadable);
        }
        if (request.values.empty()) {
            // Nothing readable names a key: the answer goes to command/set.
            AnswerUnaddressed(message, request.unreadable);
            return;
        }
        Handle(request, FromMqtt(message));
        return;
    }
    request.unreadable = Unreadable(message, kMaxPayload, "command");
    request.sent = message.payload;
    request.sentSize = message.size;
    // An empty message is what clears a retained one: never a command.
    const auto expect = [&request, &message](std::string_view payload, const char* text) {
        if (request.unreadable.empty() && message.payload != payload) {
            request.unreadable = text;
        }
    };
    if (command == kCommandReset) {
        request.kind = Request::Kind::Reset;
        expect(kPayloadReset, "the reset is carried out for the payload \"reset\" only");
    } else if (command == kCommandLock) {
        request.kind = Request::Kind::Lock;
        request.reason = message.payload;
    } else if (command == kCommandUnlock) {
        request.kind = Request::Kind::Unlock;
        expect(kPayloadUnlock, "the lock is released for the payload \"unlock\" only");
    } else if (command == kCommandOnAir) {
        // What a controller's lock control sends on its one topic.
        request.kind =
            message.payload == kOnAirUnlock ? Request::Kind::Unlock : Request::Kind::Lock;
        request.reason = kOnAirReason;
        request.command = command;
        if (request.unreadable.empty() && message.payload != kOnAirLock &&
            message.payload != kOnAirUnlock) {
            request.unreadable = "command/on-air takes \"LOCK\" or \"UNLOCK\"";
        }
    } else {
        AnswerUnaddressed(message, "unknown command; the commands are \"set\", \"reset\", "
                                   "\"lock\", \"unlock\" and \"on-air\"");
        return;
    }
    Handle(request, FromMqtt(message));
}

void Agent::AnswerUnaddressed(const MqttMessage& message, const std::string& text) {
    PublishError({Excerpt(message.topic, message.topic.size(), kTopicExcerpt),
                  Excerpt(message.payload, message.size, kPayloadExcerpt), text, Reason::Invalid});
}

void Agent::TakeLockDocument(const MqttMessage& message) {
    const std::string ours = LockDocumentOf(m_lock.Held());
    if (message.payload == ours && !message.Cut()) {
        return; // the agent's own, back from the broker
    }
    Log("the retained lock was changed by someone else; the agent's own is published again");
    PublishLock();
}

void Agent::PublishLock() {
    Publish(m_topics.Lock(), LockDocumentOf(m_lock.Held()), true);
}

void Agent::PublishError(const ErrorReport& report) {
    // Logged first: whoever sees the answer finds the refusal in the log.
    Log("refused " + report.topic + " \"" + report.payload + "\": " + report.error);
    Publish(m_topics.Error(), ErrorReportJson(report), false);
}

void Agent::PublishValues(const KeyValues& values, const RequestSource& source,
                          const std::set<std::string>& alsoKeys) {
    const std::vector<ChangeRecord> changes =
        ChangesBetween(m_values, values, source, RecordTime(std::chrono::system_clock::now()));
    for (const auto& [key, value] : values) {
        const auto published = m_values.find(key);
        if (published != m_values.end() && published->second == value && alsoKeys.count(key) == 0) {
            continue;
        }
        m_values[key] = value;
        Publish(m_topics.State(key), value, true);
        if (m_options.trace) {
            m_options.trace(key + " = \"" + value + "\"");
        }
    }
    for (const ChangeRecord& change : changes) {
        PublishRecord(change);
    }
}

void Agent::PublishRecord(const ChangeRecord& record) {
    Publish(m_topics.Changes(), ChangeRecordJson(record), false);
}

void Agent::PublishAllValues() {
    // Every key: one whose value is not known (no box, a read that failed)
    // has its retained value removed, which may be left from before.
    for (const centre::settings::KeyInfo* key : m_box.Keys()) {
        const auto value = m_values.find(key->name);
        Publish(m_topics.State(key->name), value == m_values.end() ? std::string() : value->second,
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
    std::vector<centre::settings::KeyAllowed> allowed = m_box.Allowed();
    const std::string keys = centre::settings::KeysDocument(allowed);
    if (keys == m_keysPublished && !always) {
        return;
    }
    m_keysPublished = keys;
    m_allowedPublished = std::move(allowed);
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
         DiscoveryMessages(m_topics, m_box.Keys(), m_allowedPublished,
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
