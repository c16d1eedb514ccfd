#pragma once
// An agent run on a thread of the test, as `tessivar serve` runs it, with a
// stop descriptor the test writes to. Stop() ends it (the goodbye is said)
// and returns how it ended; the destructor stops it too. Its state file is
// the one the options name, or one in a folder of its own that goes with it.

#include "AgentService.h"
#include "AgentTopics.h"
#include "LockStateFile.h"

#include "BrokerClient.h"
#include "TempFolder.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace agent::test {

class RunningAgent {
public:
    RunningAgent(AgentBox& box, ServiceOptions options)
        : m_stop(::eventfd(0, EFD_CLOEXEC)),
          m_thread([this, &box, options = WithStateFile(std::move(options))] {
              const ServiceResult result = RunAgentService(box, options, m_stop);
              std::lock_guard lock(m_mutex);
              m_result = result;
              m_ended.notify_all();
          }) {}
    ~RunningAgent() {
        Stop();
        ::close(m_stop);
    }
    RunningAgent(const RunningAgent&) = delete;
    RunningAgent& operator=(const RunningAgent&) = delete;

    ServiceResult Stop() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_stop, &one, sizeof one);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        std::lock_guard lock(m_mutex);
        return m_result.value_or(ServiceResult{});
    }

    // How the agent ended by itself (a NAME served by another, a broker
    // that refused it); nullopt when it still runs after `timeout`.
    std::optional<ServiceResult>
    WaitForEnd(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        std::unique_lock lock(m_mutex);
        m_ended.wait_for(lock, timeout, [this] { return m_result.has_value(); });
        return m_result;
    }

private:
    ServiceOptions WithStateFile(ServiceOptions options) const {
        if (options.stateFile.empty()) {
            options.stateFile = LockStateFileIn(m_ownState.Path(), options.name);
        }
        return options;
    }

    test_support::TempFolder m_ownState;
    int m_stop;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::optional<ServiceResult> m_result;
    std::thread m_thread;
};

// What an agent logged, one line each, as ServiceOptions::log hears it.
class LogLines {
public:
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_text += line + "\n";
        };
    }
    std::string Text() const {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

// True once the agent has answered a ping sent by `client`, which must be
// subscribed to the agent's pong topic. Its subscriptions are then in place:
// a broker may carry the agent's "online" before it has taken the
// subscriptions the agent sent ahead of it (aedes handles the packets of one
// read at once), so a set published on seeing "online" can reach nobody.
inline bool AnswersPing(test_support::BrokerClient& client, const AgentTopics& topics) {
    const std::string token = "listening-" + std::to_string(::getpid());
    return client.Publish(topics.Ping(), token) &&
           client
               .WaitFor([&](const test_support::ReceivedMessage& message) {
                   return message.topic == topics.Pong() &&
                          message.payload.find("\"" + token + "\"") != std::string::npos;
               })
               .has_value();
}

} // namespace agent::test
