#pragma once
// What an MQTT session's handlers heard (connections, losses with their
// codes and reasons, messages, questions before reconnecting), with waits
// bounded by the MQTT tests' wait.

#include "MqttSession.h"

#include "BrokerClient.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace agent::test {

class HandlerLog {
public:
    SessionHandlers Handlers() {
        SessionHandlers handlers;
        handlers.connected = [this] { Note([this] { ++m_connects; }); };
        handlers.disconnected = [this](int code, const std::string& reason) {
            Note([&] {
                m_codes.push_back(code);
                m_reasons.push_back(reason);
            });
        };
        handlers.message = [this](const MqttMessage& message) {
            Note([&] { m_messages.push_back(message); });
        };
        return handlers;
    }

    // A `reconnecting` handler that counts the questions and answers `answer`.
    std::function<bool()> Reconnecting(bool answer) {
        return [this, answer] {
            Note([this] { ++m_questions; });
            return answer;
        };
    }
    bool WaitForQuestions(int count) {
        return WaitUntil([&] { return m_questions >= count; });
    }

    bool WaitForConnects(int count) {
        return WaitUntil([&] { return m_connects >= count; });
    }
    bool WaitForDisconnects(std::size_t count) {
        return WaitUntil([&] { return m_codes.size() >= count; });
    }
    bool WaitForMessage(const std::string& topic) {
        return WaitUntil([&] {
            for (const auto& message : m_messages) {
                if (message.topic == topic) {
                    return true;
                }
            }
            return false;
        });
    }
    int Connects() {
        std::lock_guard lock(m_mutex);
        return m_connects;
    }
    std::vector<int> Codes() {
        std::lock_guard lock(m_mutex);
        return m_codes;
    }
    std::vector<std::string> Reasons() {
        std::lock_guard lock(m_mutex);
        return m_reasons;
    }

private:
    template <typename F> void Note(F change) {
        std::lock_guard lock(m_mutex);
        change();
        m_changed.notify_all();
    }
    template <typename P> bool WaitUntil(P done) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, test_support::kMqttWait, done);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_connects = 0;
    int m_questions = 0;
    std::vector<int> m_codes;
    std::vector<std::string> m_reasons;
    std::vector<MqttMessage> m_messages;
};

} // namespace agent::test
