#pragma once
// The agent's logic for one box: what it publishes and how it answers.
// Everything runs on the agent's own thread; the MQTT session only carries
// the messages.
//
// - Poll(), every tick: the window's connection check, then every value of
//   the box; a value is published (retained, state/KEY) when it differs
//   from what was published last, the box's identification (info)
//   likewise, and the status when the box comes or goes. A box that goes away leaves
//   no retained values behind.
// - OnConnected(), on every (re)connection: the subscriptions, then the
//   whole retained picture again (the broker may have lost it in a restart)
//   and the discovery messages when asked; a discovery message goes out
//   again when what it says changes (a number's limits follow the box).
// - OnMessage(): set/KEY writes the value as `tessivar set` does, reads the
//   box back and publishes it; command/reset with the payload "reset" runs
//   the hardware reset; command/lock, command/unlock and command/on-air take
//   and release the box's lock (AgentLock.h), under which every set and
//   reset is refused. Every value that changed is told on
//   tolvik/NAME/changes: by the set's `actor` via "mqtt" after a set or a
//   reset, via "box" when a poll finds a value the agent did not write;
//   presence/ping is answered so that a second agent for
//   NAME refuses to start. Every other message on set/ and command/ (a
//   retained one, a payload too long or with a control character, no key,
//   a value the key cannot take) writes nothing to the box and is explained
//   on tolvik/NAME/error, quoting a short escaped excerpt of it.

#include "AgentBox.h"
#include "AgentPeer.h"
#include "AgentLock.h"
#include "AgentTopics.h"
#include "ChangeRecord.h"
#include "MqttSession.h"

#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

namespace agent {

struct AgentOptions {
    bool discovery = false;
    // One line per event worth a log (box, sets, errors); may be empty.
    std::function<void(const std::string&)> log;
    // Every value published; may be empty.
    std::function<void(const std::string&)> trace;
};

class Agent : public PeerAgent {
public:
    // `lock` is shared with the agent's other sources of sets.
    Agent(AgentBox& box, MqttSession& session, AgentTopics topics, AgentOptions options,
          AgentLock& lock);

    void Poll();
    void OnConnected();
    // While the broker is away nothing is published: the picture is kept
    // up to date and published whole at the next connection.
    void OnDisconnected();
    void OnMessage(const MqttMessage& message);

    // The goodbye: status "offline", retained, as the will would say.
    void PublishOffline();

    // Whether the last poll found a box.
    bool BoxPresent() const { return m_present; }

    // Sets and resets from another way in (AgentPeer.h).
    std::optional<PeerLock> Locked() const override;
    SetOutcome SetFrom(const std::string& key, const std::string& value,
                       const PeerSource& source, KeyValues& readBack) override;
    bool ResetFrom(const PeerSource& source) override;
    void RefusedFrom(const std::string& key, const std::string& value, const std::string& reason,
                     const PeerSource& source) override;

private:
    void ApplySet(const std::string& key, const MqttMessage& message);
    void RunCommand(const std::string& command, const MqttMessage& message);
    // The reset and what follows it, for command/reset and a peer; told on
    // the changes topic as coming from `source`.
    void ResetBox(const ChangeSource& source);
    // command/lock, command/unlock, command/on-air (AgentLockCommands.cpp).
    void RunLockCommand(const std::string& command, const MqttMessage& message);
    void LockBox(const MqttMessage& message, const std::string& reason);
    void UnlockBox(const MqttMessage& message);
    void PublishLock();
    // True (and the refusal answered) when the lock holds `message` back.
    bool RefusedByLock(const MqttMessage& message);
    void PublishError(const MqttMessage& message, const std::string& reason);

    // Publishes the values that differ from the last ones published, and
    // `alsoKey` whatever its value; each value that changed is told on the
    // changes topic as made by `source`.
    void PublishValues(const KeyValues& values, const ChangeSource& source,
                       const std::string& alsoKey = {});
    void PublishChange(const ChangeRecord& record);
    void PublishAllValues();
    void ForgetValues();
    void Publish(const std::string& topic, const std::string& payload, bool retain);
    // The box's info (SettingsBox::Info) with the agent's name, host and
    // whether a box answers.
    void PublishInfo(const QJsonObject& info, bool always);
    void PublishKeys(bool always);
    void PublishStatus(bool always);
    // The discovery messages that differ from those published last (all
    // when `always`): the numbers carry the limits the box allows now.
    void PublishDiscovery(bool always);
    void Log(const std::string& line) const;

    AgentBox& m_box;
    MqttSession& m_session;
    AgentTopics m_topics;
    AgentOptions m_options;
    AgentLock& m_lock;
    std::vector<KeyDescription> m_keys;

    bool m_connected = false;
    bool m_present = false;
    KeyValues m_values; // what state/KEY holds now
    QJsonObject m_info;
    std::string m_infoPublished;
    std::string m_statusPublished;
    std::string m_keysPublished;
    std::map<std::string, std::string> m_discoveryPublished; // topic -> payload
};

} // namespace agent
