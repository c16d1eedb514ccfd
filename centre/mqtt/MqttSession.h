#pragma once
// One MQTT connection to a broker over libmosquitto, with its own network
// thread. It speaks MQTT 5, and falls back to MQTT 3.1.1 when the broker
// refuses 5 (unless the options fix the version). The thread reads and writes the socket, and when
// the connection drops it waits (back-off doubling from `reconnectMin` to `reconnectMax`, back to
// `reconnectMin` after a good connection) and connects again, until Stop(). A broker that is down,
// restarting or refusing is tried again; the session gives up by itself only when the
// `reconnecting` handler says so.
//
// The handlers run on the network thread, one at a time; they must be quick
// (queue the work elsewhere) and must not call Stop(). Publish() and
// Subscribe() may be called from any thread, connected or not: while the
// connection is down libmosquitto keeps QoS 1 messages and sends them once it
// is back.

#include "BrokerCredentials.h"

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

struct mosquitto;

namespace agent {

// Options that libmosquitto refused (an unreadable CA file, a bad client id).
class MqttSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BrokerTls;

struct MqttMessage {
    std::string topic;
    // At most SessionOptions::maxPayload bytes of what was sent.
    std::string payload;
    bool retained = false;
    // The payload's length as sent: more than payload.size() when it was cut.
    std::size_t size = 0;
    // The MQTT 5 user property `actor` (ActorName: bounded, printable);
    // empty when none came or it was not a name. MQTT 3.1.1 has no properties.
    std::string actor;

    bool Cut() const { return size > payload.size(); }
};

enum class MqttVersion {
    Automatic, // MQTT 5, and 3.1.1 when the broker refuses 5
    V5,
    V311,
};

// "5", "3.1.1" or "5, else 3.1.1".
std::string VersionText(MqttVersion version);

struct SessionOptions {
    std::string host;
    int port = 1883;
    std::string clientId;
    std::optional<BrokerCredentials> credentials;
    // PEM file of the certificate authorities to trust; empty: plain TCP.
    // With a CA file the broker's certificate and host name are checked.
    std::string caFile;
    // Published, retained, by the broker when the connection is lost without
    // a clean goodbye. Empty topic: no will.
    std::string willTopic;
    std::string willPayload;
    // Keep the session (subscriptions and QoS 1 messages queued for us) for
    // `sessionExpiry` after a disconnection; otherwise every connection
    // starts clean.
    bool keepSession = false;
    std::chrono::seconds sessionExpiry{300};
    std::chrono::seconds keepAlive{15};
    std::chrono::milliseconds reconnectMin{1000};
    std::chrono::milliseconds reconnectMax{30000};
    MqttVersion version = MqttVersion::Automatic;
    // Incoming payloads are handed on cut to their first `maxPayload`
    // bytes, so that a huge one is never copied; 0: whole.
    std::size_t maxPayload = 0;
};

struct SessionHandlers {
    // The broker accepted the connection (Version() tells which MQTT).
    std::function<void()> connected;
    // The broker refused the connection or it dropped; `reason` is a text
    // for a log line, `reasonCode` the MQTT reason (0 when it is not the
    // broker's, such as a socket error).
    std::function<void(int reasonCode, const std::string& reason)> disconnected;
    std::function<void(const MqttMessage&)> message;
    // The broker acknowledged a QoS 1 message. `reasonCode` is its MQTT 5
    // reason: below 0x80 taken, 0x80 and above refused (0x87: the account
    // may not publish there). MQTT 3.1.1 has no reasons: always 0. May be
    // empty.
    std::function<void(int reasonCode)> acknowledged;
    // Asked before every reconnection (not before the first connection);
    // false ends the session instead. A broker hands a client id to the
    // newest connection, so a session that was pushed off by another client
    // with its id would otherwise push it off in turn, for ever. May be empty.
    std::function<bool()> reconnecting;
};

class MqttSession {
public:
    // Throws MqttSetupError when libmosquitto rejects the options.
    MqttSession(SessionOptions options, SessionHandlers handlers);
    ~MqttSession();
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;

    // Starts the network thread, which connects at once.
    void Start();
    // Says goodbye to the broker (it then drops the will) when connected and
    // ends the network thread. Messages not yet sent are dropped: call
    // Flush() first to wait for them.
    void Stop();

    // QoS 0 or 1. False when libmosquitto refused the message (bad topic,
    // too large); a message queued while disconnected counts as accepted.
    // An `actor` that is a name (ActorName) goes with it as the MQTT 5 user
    // property `actor` (dropped over MQTT 3.1.1, which has no properties).
    bool Publish(const std::string& topic, const std::string& payload, bool retain, int qos = 1,
                 const std::string& actor = {});
    // `retainAsPublished`: retained messages keep their retain flag when
    // they are delivered live too (MQTT 5 only; a 3.1.1 broker clears it).
    bool Subscribe(const std::string& pattern, int qos = 1, bool retainAsPublished = false);

    // Waits until the broker has acknowledged every QoS 1 message published
    // so far, or `timeout` passed. True when none is left.
    bool Flush(std::chrono::milliseconds timeout);

    bool IsConnected() const;
    // The MQTT of the present connection, or of the next attempt.
    MqttVersion Version() const;

private:
    // libmosquitto's callbacks, on the network thread.
    void HandleConnect(int reasonCode);
    void HandleDisconnect(int reasonCode);
    void HandlePublished(int mid, int reasonCode);
    void ReportDown(int reasonCode, const std::string& reason);
    void HandleLog(int level, const char* line);

    // The connection request of the version in use: MQTT 5 asks for the
    // session's expiry, 3.1.1 has no such request.
    int Connect();
    // A text for a failure of the network loop or of a connection attempt.
    std::string FailureText(int code) const;

    void RunNetwork();
    bool Stopping() const;
    // Sleeps before the next connection attempt; false when Stop() came.
    bool WaitBeforeRetry();

    SessionOptions m_options;
    SessionHandlers m_handlers;
    mosquitto* m_mosq = nullptr;
    std::unique_ptr<BrokerTls> m_tls;
    std::thread m_network;
    std::atomic<bool> m_v5{true};
    // Set when a broker refused MQTT 5 and the next attempt speaks 3.1.1.
    bool m_fallingBack = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_connected = false;
    bool m_reportedDown = false;
    std::chrono::milliseconds m_retryDelay;
    std::set<int> m_unacknowledged;
    // OpenSSL's last words, from libmosquitto's log (its own lock: the log
    // may speak while m_mutex is held).
    mutable std::mutex m_logMutex;
    std::string m_handshakeError;
};

} // namespace agent
