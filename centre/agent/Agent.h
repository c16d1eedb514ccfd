#pragma once
// The agent's logic for one box: what it publishes, its MQTT front, and the
// box's one door. Everything runs on the agent's own thread; the MQTT
// session only carries the messages.
//
// - Poll(), every tick: the window's connection check, then every value of
//   the box; a value is published (retained, state/KEY) when it differs
//   from what was published last, the box's identification (info)
//   likewise, and the status when the box comes or goes. A box that goes
//   away leaves no retained values behind. A value the agent did not write
//   is recorded on tolvik/NAME/changes via "box".
// - OnConnected(), on every (re)connection: the subscriptions, then the
//   whole retained picture again (the broker may have lost it in a restart)
//   and the discovery messages when asked; a discovery message goes out
//   again when what it says changes (a number's limits follow the box).
// - OnMessage(), the MQTT front: set/KEY (one value), command/set (a JSON
//   object of KEY: value, all or nothing), command/reset ("reset"),
//   command/lock (the reason), command/unlock ("unlock") and command/on-air
//   ("LOCK"/"UNLOCK") become requests at the door, from the message's
//   `actor` via "mqtt". presence/ping is answered so that a second agent
//   for NAME refuses to start. A retained `lock` the agent did not publish
//   is answered by publishing its own again.
// - Handle(), the door (AgentDoor.cpp): every request of every front, in
//   the order Door.h gives; a refusal is answered on tolvik/NAME/error (per
//   key for a set: the reason word and the sentence) and recorded on
//   tolvik/NAME/changes, a change recorded there too.

#include "AgentBox.h"
#include "AgentLock.h"
#include "AgentTopics.h"
#include "ChangeRecord.h"
#include "Door.h"
#include "ErrorReport.h"
#include "MqttSession.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace agent {

struct AgentOptions {
    bool discovery = false;
    // One line per event worth a log (box, sets, errors); may be empty.
    std::function<void(const std::string&)> log;
    // Every value published; may be empty.
    std::function<void(const std::string&)> trace;
    // After the box's lock was taken or released; may be empty.
    std::function<void()> lockChanged;
};

class Agent : public Door {
public:
    // `lock` is the box's lock, kept by the service.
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

    // The door (AgentDoor.cpp).
    Outcome Handle(const Request& request, const RequestSource& source) override;
    std::optional<LockHolder> Lock() const override { return m_lock.Held(); }

private:
    // The MQTT front: a message as the request it stands for.
    void TakeSet(const std::string& key, const MqttMessage& message);
    void TakeCommand(const std::string& command, const MqttMessage& message);
    // A message on set/ or command/ that names nothing this box has.
    void AnswerUnaddressed(const MqttMessage& message, const std::string& text);
    // A retained lock document on the box's lock topic.
    void TakeLockDocument(const MqttMessage& message);

    // The door's work per kind of request (AgentDoor.cpp).
    Outcome SetValues(const Request& request, const RequestSource& source);
    Outcome ResetBox(const Request& request, const RequestSource& source);
    Outcome LockBox(const Request& request, const RequestSource& source);
    Outcome UnlockBox(const Request& request, const RequestSource& source);
    // The refusal answered on the error topic and recorded.
    void AnswerRefusal(const Request& request, const RequestSource& source, const Outcome& outcome);
    void PublishLock();

    void PublishError(const ErrorReport& report);
    // Publishes the values that differ from the last ones published, and
    // `alsoKeys` whatever their value; each value that changed is recorded
    // on the changes topic as made by `source`.
    void PublishValues(const KeyValues& values, const RequestSource& source,
                       const std::set<std::string>& alsoKeys = {});
    void PublishRecord(const ChangeRecord& record);
    void PublishAllValues();
    void ForgetValues();
    void Publish(const std::string& topic, const std::string& payload, bool retain);
    // The box's info (SettingsBox::Info) with the agent's name, host and
    // whether a box answers.
    void PublishInfo(const QJsonObject& info, bool always);
    // The key catalogue with what the box allows now (KeyCatalogueJson.h).
    void PublishKeys(bool always);
    void PublishStatus(bool always);
    // The discovery messages that differ from those published last (all
    // when `always`): the numbers carry the limits the keys topic says the
    // box allows now.
    void PublishDiscovery(bool always);
    void Log(const std::string& line) const;

    AgentBox& m_box;
    MqttSession& m_session;
    AgentTopics m_topics;
    AgentOptions m_options;
    AgentLock& m_lock;

    bool m_connected = false;
    bool m_present = false;
    KeyValues m_values; // what state/KEY holds now
    QJsonObject m_info;
    std::string m_infoPublished;
    std::string m_statusPublished;
    std::string m_keysPublished;
    std::vector<centre::settings::KeyAllowed> m_allowedPublished; // what m_keysPublished says
    std::map<std::string, std::string> m_discoveryPublished;      // topic -> payload
};

} // namespace agent
