#pragma once
// What the network thread hands to the agent's own thread: connection news
// and messages, in the order they happened. The agent's loop waits on
// WakeFd() (readable while something is queued) together with its stop
// signal and its poll deadline.
//
// The queue holds at most `capacity` events: a network thread that finds it
// full waits until the agent has taken what is there, so a flood of
// messages stays with the broker (and in the socket's buffers) instead of
// growing the agent. Close() ends every wait and drops what comes after,
// for an agent that no longer takes anything.

#include "MqttSession.h"

#include <condition_variable>
#include <cstddef>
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

inline constexpr std::size_t kInboxCapacity = 64;

class AgentInbox {
public:
    explicit AgentInbox(std::size_t capacity = kInboxCapacity);
    ~AgentInbox();
    AgentInbox(const AgentInbox&) = delete;
    AgentInbox& operator=(const AgentInbox&) = delete;

    // Any thread; waits while the queue is full.
    void Push(AgentEvent event);
    // The agent's thread: everything queued so far, oldest first.
    std::deque<AgentEvent> TakeAll();
    // Any thread: nothing is queued or waited for from now on.
    void Close();
    // A session's handlers that queue what they hear here (connections,
    // losses with their reasons, messages).
    SessionHandlers Handlers();

    int WakeFd() const { return m_wakeFd; }

private:
    std::size_t m_capacity;
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::condition_variable m_taken;
    bool m_closed = false;
    std::deque<AgentEvent> m_events;
};

} // namespace agent
