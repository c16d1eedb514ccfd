#pragma once
// A test's own MQTT client, straight on libmosquitto: it watches what an
// agent publishes and plays the controller that sends sets. Every message
// received is kept; the waits block on a condition variable with a
// time-out, so a test that goes wrong fails instead of hanging.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

namespace test_support {

// How long a test waits for what must come. A bound, not a measure: a
// machine running the whole suite at once can take seconds to carry one
// message, and a test that passes never waits it out.
inline constexpr std::chrono::milliseconds kMqttWait{20000};

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class BrokerClient {
public:
    enum class Protocol { V5, V311 };

    // Connects (MQTT 5, clean session) and waits for the broker's answer;
    // throws std::runtime_error when it does not come or refuses. The client
    // id is a fresh one unless `clientId` names one.
    explicit BrokerClient(int port, const std::string& user = {}, const std::string& password = {},
                          const std::string& clientId = {});
    // The same in the MQTT given, without credentials.
    BrokerClient(int port, Protocol protocol);
    ~BrokerClient();
    BrokerClient(const BrokerClient&) = delete;
    BrokerClient& operator=(const BrokerClient&) = delete;

    // Both wait for the broker's acknowledgement; false when it does not come.
    bool Subscribe(const std::string& pattern);
    bool Publish(const std::string& topic, const std::string& payload, bool retain = false);
    // Not retained, naming `actor` in the MQTT 5 user property "actor", as
    // the panel names its operator.
    bool PublishAs(const std::string& actor, const std::string& topic, const std::string& payload);

    // The first message received (now or within `timeout`) that `matches`.
    std::optional<ReceivedMessage>
    WaitFor(const std::function<bool(const ReceivedMessage&)>& matches,
            std::chrono::milliseconds timeout = kMqttWait);
    // The first message on `topic` with `payload`.
    bool WaitFor(const std::string& topic, const std::string& payload,
                 std::chrono::milliseconds timeout = kMqttWait);
    // The first message on `topic`; its payload.
    std::optional<std::string> WaitForTopic(const std::string& topic,
                                            std::chrono::milliseconds timeout = kMqttWait);

    std::vector<ReceivedMessage> Messages() const;
    // The payloads received on `topic`, oldest first.
    std::vector<std::string> PayloadsOn(const std::string& topic) const;
    // Forgets what was received.
    void Clear();

private:
    void Connect(int port, const std::string& user, const std::string& password, Protocol protocol,
                 const std::string& clientId = {});
    bool WaitForAck(int mid);

    mosquitto* m_mosq = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_answered = false; // the broker took or refused the connection
    bool m_connected = false;
    std::vector<int> m_acks;
    std::vector<ReceivedMessage> m_messages;
};

} // namespace test_support
