/*
 * Runs one libmosquitto client on a thread of its own and keeps it connected. The constructor
 * applies all options and callbacks; Start launches RunNetwork, which connects, turns the network
 * loop until it fails, then waits and reconnects. Results arrive through libmosquitto's callbacks,
 * which the Handle methods turn into state changes and calls of the session's handlers. `m_mutex`
 * guards the connection flags, the retry delay and the unacknowledged ids, and `m_changed` wakes
 * both Flush and the retry wait. The session's handlers are called with `m_mutex` released, so
 * they may call Publish or IsConnected.
 */
#include "MqttSession.h"

#include "BrokerTls.h"
#include "MqttActor.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace agent {
namespace {

// How long one turn of the network loop may block in select() when nothing
// happens; keep-alive pings are sent between turns. Publishing from another
// thread wakes it at once.
constexpr int kLoopTurnMs = 1000;

// A function-local static is initialised once even when several threads make sessions at the same
// time.
void InitialiseLibraryOnce() {
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
}

// A reason for a log line: MQTT reason codes from the broker are 0x80 and
// above, libmosquitto's own error numbers are small.
std::string ReasonText(int code) {
    if (code >= 0x80) {
        return mosquitto_reason_string(code);
    }
    if (code == MOSQ_ERR_ERRNO) {
        return std::strerror(errno);
    }
    return mosquitto_strerror(code);
}

// The refusal of a connection: an MQTT 5 reason code (0x80 and above), or an
// MQTT 3.1.1 return code (1 to 5), which libmosquitto hands on as it came.
std::string RefusalText(int code, bool v5) {
    // The same small number means different things: 5 is "not authorised" as a 3.1.1 return code,
    // but in ReasonText it would be read as one of libmosquitto's own error numbers.
    if (!v5 && code > 0 && code < 0x80) {
        return mosquitto_connack_string(code);
    }
    return ReasonText(code);
}

// The value of the user property `actor`, when one came.
std::string ActorOf(const mosquitto_property* properties) {
    const mosquitto_property* property = properties;
    // The read returns the property it matched, and the next search starts from that one. The
    // first search must therefore include its starting point and later ones must skip it, or the
    // loop would find the same property for ever.
    bool skipFirst = false;
    while (property != nullptr) {
        char* name = nullptr;
        char* value = nullptr;
        property = mosquitto_property_read_string_pair(property, MQTT_PROP_USER_PROPERTY, &name,
                                                       &value, skipFirst);
        skipFirst = true;
        if (property == nullptr) {
            break;
        }
        const bool isActor = name != nullptr && std::string_view(name) == kActorProperty;
        std::string actor = isActor && value != nullptr ? ActorName(value) : std::string();
        // libmosquitto allocates both strings for the caller, so they are freed on every pass,
        // after the actor has been copied.
        std::free(name);
        std::free(value);
        // The first `actor` property decides: if its value is not a name, the result is empty and
        // a later `actor` is not considered.
        if (isActor) {
            return actor;
        }
    }
    return {};
}

int ProtocolOf(bool v5) {
    return v5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311;
}

} // namespace

std::string VersionText(MqttVersion version) {
    switch (version) {
    case MqttVersion::V5:
        return "5";
    case MqttVersion::V311:
        return "3.1.1";
    case MqttVersion::Automatic:
        break;
    }
    return "5, else 3.1.1";
}

MqttSession::MqttSession(SessionOptions options, SessionHandlers handlers)
    : m_options(std::move(options)), m_handlers(std::move(handlers)),
      m_retryDelay(m_options.reconnectMin) {
    if (m_options.host.empty() || m_options.port < 1 || m_options.port > 65535) {
        throw MqttSetupError("no broker host and port");
    }
    InitialiseLibraryOnce();
    // `this` comes back as the `self` argument of every callback below. The third argument asks
    // for a clean session, hence the negation of `keepSession`.
    m_mosq = mosquitto_new(m_options.clientId.c_str(), !m_options.keepSession, this);
    if (m_mosq == nullptr) {
        throw MqttSetupError("cannot make an MQTT client with id \"" + m_options.clientId +
                             "\": " + std::strerror(errno));
    }
    // Automatic starts out as MQTT 5; only HandleConnect lowers it.
    m_v5 = m_options.version != MqttVersion::V311;
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, ProtocolOf(m_v5));
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // Needed because the loop runs in our own std::thread and not in one started by libmosquitto,
    // which otherwise would not know that calls come from several threads.
    mosquitto_threaded_set(m_mosq, true);

    if (m_options.credentials) {
        const int rc = mosquitto_username_pw_set(m_mosq, m_options.credentials->username.c_str(),
                                                 m_options.credentials->password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) {
            // From here on each throw must destroy the client first: the destructor does not run
            // when the constructor fails.
            mosquitto_destroy(m_mosq);
            throw MqttSetupError("broker credentials refused: " + ReasonText(rc));
        }
    }
    if (!m_options.caFile.empty()) {
        try {
            m_tls = std::make_unique<BrokerTls>(m_options.caFile, m_options.host);
        } catch (const MqttSetupError&) {
            mosquitto_destroy(m_mosq);
            throw;
        }
        // Our context as it is: the certificate check is BrokerTls's.
        mosquitto_int_option(m_mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        mosquitto_void_option(m_mosq, MOSQ_OPT_SSL_CTX, m_tls->Context());
    }
    if (!m_options.willTopic.empty()) {
        // The will travels in the connection request, so it has to be set before Start. It is sent
        // with QoS 1 and retained.
        const int rc = mosquitto_will_set_v5(m_mosq, m_options.willTopic.c_str(),
                                             static_cast<int>(m_options.willPayload.size()),
                                             m_options.willPayload.data(), 1, true, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(m_mosq);
            throw MqttSetupError("last will refused: " + ReasonText(rc));
        }
    }

    mosquitto_connect_v5_callback_set(
        m_mosq, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
            static_cast<MqttSession*>(self)->HandleConnect(rc);
        });
    mosquitto_disconnect_v5_callback_set(
        m_mosq, [](mosquitto*, void* self, int rc, const mosquitto_property*) {
            static_cast<MqttSession*>(self)->HandleDisconnect(rc);
        });
    mosquitto_publish_v5_callback_set(
        m_mosq, [](mosquitto*, void* self, int mid, int rc, const mosquitto_property*) {
            static_cast<MqttSession*>(self)->HandlePublished(mid, rc);
        });
    mosquitto_log_callback_set(m_mosq, [](mosquitto*, void* self, int level, const char* line) {
        static_cast<MqttSession*>(self)->HandleLog(level, line);
    });
    mosquitto_message_v5_callback_set(m_mosq, [](mosquitto*, void* self,
                                                 const mosquitto_message* message,
                                                 const mosquitto_property* properties) {
        auto* session = static_cast<MqttSession*>(self);
        if (!session->m_handlers.message) {
            return;
        }
        MqttMessage copy;
        copy.topic = message->topic;
        copy.size = static_cast<std::size_t>(message->payloadlen);
        // With a limit of 1024, a message of 5000 bytes gives a payload of 1024 bytes and a `size`
        // of 5000, so Cut() is true.
        const std::size_t limit = session->m_options.maxPayload;
        copy.payload.assign(static_cast<const char*>(message->payload),
                            limit == 0 ? copy.size : std::min(copy.size, limit));
        copy.retained = message->retain;
        copy.actor = ActorOf(properties);
        session->m_handlers.message(copy);
    });
}

// The thread has to be joined before the client it uses is destroyed. `m_tls` is a member and so
// goes after the client, which holds its context.
MqttSession::~MqttSession() {
    Stop();
    mosquitto_destroy(m_mosq);
}

// A second call does nothing. Nor does a call after Stop(), since `m_stopping` is never cleared: a
// session runs once.
void MqttSession::Start() {
    std::lock_guard lock(m_mutex);
    if (m_network.joinable() || m_stopping) {
        return;
    }
    m_network = std::thread([this] { RunNetwork(); });
}

// Setting the flag and notifying ends a retry wait at once, while the disconnect ends a live
// connection. The lock is released before the join because RunNetwork needs it to finish. A
// handler runs on the very thread joined here, which is why it must not call this.
void MqttSession::Stop() {
    bool alreadyStopping = false;
    {
        std::lock_guard lock(m_mutex);
        alreadyStopping = m_stopping;
        m_stopping = true;
    }
    m_changed.notify_all();
    if (!alreadyStopping) {
        mosquitto_disconnect_v5(m_mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
    }
    // Checked even when `m_stopping` was already set: a session ended by the `reconnecting`
    // handler still has a finished thread to join.
    if (m_network.joinable()) {
        m_network.join();
    }
}

bool MqttSession::Publish(const std::string& topic, const std::string& payload, bool retain,
                          int qos, const std::string& actor) {
    // Only a name goes out: a broker may drop the connection of a client
    // whose property holds a control character.
    const std::string name = ActorName(actor);
    mosquitto_property* properties = nullptr;
    if (!name.empty() && m_v5) {
        mosquitto_property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY,
                                           std::string(kActorProperty).c_str(), name.c_str());
    }
    // Held across the call so that an acknowledgement racing in on the
    // network thread finds its message id already listed.
    std::lock_guard lock(m_mutex);
    int mid = 0;
    const int rc =
        mosquitto_publish_v5(m_mosq, &mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain, properties);
    // libmosquitto copies the properties it needs, so ours are freed whether or not the message
    // was taken.
    mosquitto_property_free_all(&properties);
    // Not connected: a QoS 1 message stays queued and goes out on reconnect.
    const bool queued = rc == MOSQ_ERR_SUCCESS || (rc == MOSQ_ERR_NO_CONN && qos > 0);
    if (queued && qos > 0) {
        m_unacknowledged.insert(mid);
    }
    return queued;
}

// The pattern is not stored here, so a refused subscription is not repeated on a later connection.
// Without `keepSession` the broker forgets subscriptions on disconnection; the `connected` handler
// is the place to make them again.
bool MqttSession::Subscribe(const std::string& pattern, int qos, bool retainAsPublished) {
    // A 3.1.1 subscription has no options besides the QoS.
    const int options = retainAsPublished && m_v5 ? MQTT_SUB_OPT_RETAIN_AS_PUBLISHED : 0;
    return mosquitto_subscribe_v5(m_mosq, nullptr, pattern.c_str(), qos, options, nullptr) ==
           MOSQ_ERR_SUCCESS;
}

// Waits for the set to be empty, so messages that other threads publish during the wait count as
// well. With nothing outstanding it returns true at once.
bool MqttSession::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_unacknowledged.empty(); });
}

bool MqttSession::IsConnected() const {
    std::lock_guard lock(m_mutex);
    return m_connected;
}

MqttVersion MqttSession::Version() const {
    return m_v5 ? MqttVersion::V5 : MqttVersion::V311;
}

// Success means only that the request went out. The broker's answer comes later, during
// mosquitto_loop, and reaches HandleConnect.
int MqttSession::Connect() {
    if (m_tls) {
        m_tls->Forget();
    }
    mosquitto_property* properties = nullptr;
    // In MQTT 5 a session without an expiry interval ends with its connection, so asking for an
    // unclean start alone would not keep it.
    if (m_options.keepSession && m_v5) {
        mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                     static_cast<std::uint32_t>(m_options.sessionExpiry.count()));
    }
    // libmosquitto keeps a copy of the properties for every reconnection
    // (and drops the copy of an earlier call).
    const int rc = mosquitto_connect_bind_v5(m_mosq, m_options.host.c_str(), m_options.port,
                                             static_cast<int>(m_options.keepAlive.count()), nullptr,
                                             properties);
    mosquitto_property_free_all(&properties);
    return rc;
}

std::string MqttSession::FailureText(int code) const {
    if (code == MOSQ_ERR_TLS && m_tls) {
        std::lock_guard lock(m_logMutex);
        return m_tls->FailureText(m_handshakeError);
    }
    return ReasonText(code);
}

void MqttSession::HandleLog(int level, const char* line) {
    // libmosquitto logs OpenSSL's reasons for a failed handshake and then
    // only returns "A TLS error occurred".
    if (level == MOSQ_LOG_ERR && std::strncmp(line, "OpenSSL Error", 13) == 0) {
        // Keeps what follows the first colon and its space: "OpenSSL Error[0]: reason" becomes
        // "reason". When several such lines come, the last one stays.
        const char* text = std::strchr(line, ':');
        std::lock_guard lock(m_logMutex);
        m_handshakeError = text != nullptr ? text + 2 : line;
    }
}

// `rc` carries the state: while it is success the inner loop runs, and any other value leads to
// the steps after a loss. A failed reconnection thus skips the inner loop and goes straight to the
// next wait.
void MqttSession::RunNetwork() {
    int rc = Connect();
    for (;;) {
        bool goodbyeSent = false;
        // One goodbye per connection is enough; the loop then goes on until libmosquitto reports
        // the connection closed.
        while (rc == MOSQ_ERR_SUCCESS) {
            // Stop() may have said goodbye before this connection existed.
            if (!goodbyeSent && Stopping()) {
                mosquitto_disconnect_v5(m_mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
                goodbyeSent = true;
            }
            rc = mosquitto_loop(m_mosq, kLoopTurnMs, 1);
        }
        {
            std::lock_guard lock(m_mutex);
            m_connected = false;
            // Checked before the fallback and the retry, so a stopping session never opens another
            // connection.
            if (m_stopping) {
                return;
            }
        }
        if (m_fallingBack) {
            // The broker refused MQTT 5: ask again at once in 3.1.1.
            m_fallingBack = false;
            // Connect() and not mosquitto_reconnect, because the properties libmosquitto kept are
            // those of the MQTT 5 request. This path skips the report, the wait and the
            // `reconnecting` handler.
            rc = Connect();
            continue;
        }
        ReportDown(rc, FailureText(rc));
        if (!WaitBeforeRetry()) {
            return;
        }
        if (m_handlers.reconnecting && !m_handlers.reconnecting()) {
            std::lock_guard lock(m_mutex);
            // Marks the session as ended, so that a later Stop() sends no goodbye and only joins
            // the thread.
            m_stopping = true;
            return;
        }
        if (m_tls) {
            m_tls->Forget();
        }
        rc = mosquitto_reconnect(m_mosq);
    }
}

bool MqttSession::Stopping() const {
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

// Doubles the delay for the next time before waiting out the present one. With the default limits
// the waits are 1, 2, 4, 8 and 16 seconds, then 30 each time, because 32 is over the maximum.
bool MqttSession::WaitBeforeRetry() {
    std::unique_lock lock(m_mutex);
    const auto delay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, m_options.reconnectMax);
    // The condition is tested on every wake-up, so the notification of an acknowledgement does not
    // cut the wait short.
    return !m_changed.wait_for(lock, delay, [this] { return m_stopping; });
}

// Sorts the broker's answer into three cases: MQTT 5 refused while the version is open, any other
// refusal, and acceptance. Nothing sets `m_v5` back to true, so after a fallback the session stays
// with 3.1.1 for all later connections.
void MqttSession::HandleConnect(int reasonCode) {
    if (reasonCode == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION && m_v5 &&
        m_options.version == MqttVersion::Automatic) {
        m_v5 = false;
        mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        m_fallingBack = true;
        return;
    }
    if (reasonCode != 0) {
        // Reported here, where the broker's own reason is known; the loop's more general error for
        // the same refusal is then dropped by ReportDown.
        ReportDown(reasonCode, RefusalText(reasonCode, m_v5));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_connected = true;
        m_reportedDown = false;
        m_retryDelay = m_options.reconnectMin;
    }
    if (m_handlers.connected) {
        m_handlers.connected();
    }
}

void MqttSession::HandleDisconnect(int reasonCode) {
    {
        std::lock_guard lock(m_mutex);
        m_connected = false;
    }
    if (m_fallingBack) {
        return; // not down: asking again in 3.1.1
    }
    ReportDown(reasonCode, FailureText(reasonCode));
}

// Erases the id before notifying, so that a waiting Flush sees the shorter set. An id that is not
// listed is ignored.
void MqttSession::HandlePublished(int mid, int reasonCode) {
    {
        std::lock_guard lock(m_mutex);
        m_unacknowledged.erase(mid);
    }
    m_changed.notify_all();
    if (m_handlers.acknowledged) {
        m_handlers.acknowledged(reasonCode);
    }
}

void MqttSession::ReportDown(int reasonCode, const std::string& reason) {
    {
        // One report per lost connection: libmosquitto's callback and the
        // network loop's error both see the same loss.
        std::lock_guard lock(m_mutex);
        // The flag is cleared only by an accepted connection, so a broker that stays down gives
        // one report however many attempts fail. A loss after Stop() is expected and not reported.
        if (m_reportedDown || m_stopping) {
            return;
        }
        m_reportedDown = true;
    }
    if (m_handlers.disconnected) {
        m_handlers.disconnected(reasonCode, reason);
    }
}

} // namespace agent
