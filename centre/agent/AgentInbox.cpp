#include "AgentInbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace agent {

AgentInbox::AgentInbox(std::size_t capacity)
    : m_capacity(capacity == 0 ? 1 : capacity), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_wakeFd < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

AgentInbox::~AgentInbox() {
    ::close(m_wakeFd);
}

void AgentInbox::Push(AgentEvent event) {
    {
        std::unique_lock lock(m_mutex);
        m_taken.wait(lock, [this] { return m_closed || m_events.size() < m_capacity; });
        if (m_closed) {
            return;
        }
        m_events.push_back(std::move(event));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
}

std::deque<AgentEvent> AgentInbox::TakeAll() {
    std::deque<AgentEvent> events;
    {
        std::lock_guard lock(m_mutex);
        // Clear the counter under the lock: a Push after this point writes to
        // it again after queueing, so nothing queued is left without a wake-up.
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(m_wakeFd, &count, sizeof count);
        events.swap(m_events);
    }
    m_taken.notify_all();
    return events;
}

void AgentInbox::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_taken.notify_all();
}

SessionHandlers AgentInbox::Handlers() {
    SessionHandlers handlers;
    handlers.connected = [this] { Push({AgentEvent::Kind::Connected, {}, {}}); };
    handlers.disconnected = [this](int, const std::string& reason) {
        Push({AgentEvent::Kind::Disconnected, reason, {}});
    };
    handlers.message = [this](const MqttMessage& message) {
        Push({AgentEvent::Kind::Message, {}, message});
    };
    return handlers;
}

} // namespace agent
