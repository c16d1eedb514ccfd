#pragma once
// What the network thread hands to the agent's own thread: connection news
// and messages, in the order they happened. The agent's loop waits on
// WakeFd() (readable while something is queued) together with its stop
// signal and its poll deadline.

#include "centre/agent/MqttSession.h"

#include <deque>
#include <mutex>
#include <string>

namespace agent {

struct AgentEvent {
    enum class Kind { Connected, Disconnected, Message, TakenOver };
    Kind kind = Kind::Message;
    std::string reason;  // Disconnected, TakenOver: the broker's or the socket's reason
    MqttMessage message; // Message
};

class AgentInbox {
public:
    AgentInbox();
    ~AgentInbox();
    AgentInbox(const AgentInbox&) = delete;
    AgentInbox& operator=(const AgentInbox&) = delete;

    // Any thread.
    void Push(AgentEvent event);
    // The agent's thread: everything queued so far, oldest first.
    std::deque<AgentEvent> TakeAll();

    int WakeFd() const { return m_wakeFd; }

private:
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::deque<AgentEvent> m_events;
};

} // namespace agent
