/*
 * Wraps one libmosquitto client whose network loop runs on the library's own thread. Callbacks on
 * that thread record the connection's answer, acknowledged message ids and received messages under
 * m_mutex, then signal m_changed. The test's thread sends requests and blocks on m_changed until
 * the recorded state satisfies its predicate or the time runs out. Received messages stay stored
 * until Clear(), so a wait also finds what arrived before it began.
 */
#include "BrokerClient.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace test_support {
namespace {

// The process id separates test programs running at once, and the atomic counter separates clients
// within one. The second client of process 4711 is "test-4711-2". Two clients with the same id
// would push each other off the broker.
std::string FreshClientId() {
    static std::atomic<int> counter{0};
    return "test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

} // namespace

BrokerClient::BrokerClient(int port, const std::string& user, const std::string& password,
                           const std::string& clientId) {
    Connect(port, user, password, Protocol::V5, clientId);
}

BrokerClient::BrokerClient(int port, Protocol protocol) {
    Connect(port, {}, {}, protocol);
}

void BrokerClient::Connect(int port, const std::string& user, const std::string& password,
                           Protocol protocol, const std::string& clientId) {
    // A static local is initialised once even when several threads connect at the same time, and
    // before the first mosquitto_new().
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
    // The last argument comes back as `self` in each callback; the lambdas capture nothing because
    // the library takes plain function pointers.
    m_mosq =
        mosquitto_new(clientId.empty() ? FreshClientId().c_str() : clientId.c_str(), true, this);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION,
                         protocol == Protocol::V5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // An empty user means an anonymous connection, and the password is then ignored.
    if (!user.empty()) {
        mosquitto_username_pw_set(m_mosq, user.c_str(), password.c_str());
    }
    mosquitto_connect_v5_callback_set(
        m_mosq, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
            auto* client = static_cast<BrokerClient*>(self);
            std::lock_guard lock(client->m_mutex);
            // A refusal sets m_answered too, so Connect() stops waiting at once and tells the two
            // outcomes apart by m_connected.
            client->m_answered = true;
            client->m_connected = rc == 0;
            client->m_changed.notify_all();
        });
    // For a QoS 1 message this runs when the broker's acknowledgement arrives, not when the packet
    // is written.
    mosquitto_publish_v5_callback_set(
        m_mosq, [](mosquitto*, void* self, int mid, int, const mosquitto_property*) {
            auto* client = static_cast<BrokerClient*>(self);
            std::lock_guard lock(client->m_mutex);
            client->m_acks.push_back(mid);
            client->m_changed.notify_all();
        });
    mosquitto_subscribe_v5_callback_set(
        m_mosq, [](mosquitto*, void* self, int mid, int, const int*, const mosquitto_property*) {
            auto* client = static_cast<BrokerClient*>(self);
            std::lock_guard lock(client->m_mutex);
            // Subscriptions and publications draw their ids from the same sequence of the client,
            // so one list serves both.
            client->m_acks.push_back(mid);
            client->m_changed.notify_all();
        });
    mosquitto_message_v5_callback_set(
        m_mosq,
        [](mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*) {
            auto* client = static_cast<BrokerClient*>(self);
            // The library owns the message and frees it after the callback, hence the copy. The
            // payload has no terminating zero, so its length is passed explicitly.
            ReceivedMessage received{message->topic,
                                     std::string(static_cast<const char*>(message->payload),
                                                 static_cast<std::size_t>(message->payloadlen)),
                                     message->retain};
            std::lock_guard lock(client->m_mutex);
            client->m_messages.push_back(std::move(received));
            client->m_changed.notify_all();
        });
    // The callbacks have to be set before this point, because the loop thread may deliver the
    // broker's answer as soon as it starts.
    if (mosquitto_connect_bind_v5(m_mosq, "127.0.0.1", port, 30, nullptr, nullptr) !=
            MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(m_mosq);
        throw std::runtime_error("test client cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, kMqttWait, [this] { return m_answered; }) || !m_connected) {
        // The loop thread takes m_mutex in its callbacks and mosquitto_loop_stop() joins that
        // thread, so holding the lock here could deadlock. The destructor does not run after a
        // throwing constructor, so the client is destroyed by hand.
        lock.unlock();
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, true);
        mosquitto_destroy(m_mosq);
        throw std::runtime_error("the broker did not accept the test client");
    }
}

BrokerClient::~BrokerClient() {
    // The disconnect lets the loop thread finish, and the unforced stop waits for that. Only then
    // can the client be destroyed, as callbacks still use this object until the thread has ended.
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

bool BrokerClient::WaitForAck(int mid) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kMqttWait, [this, mid] {
        // The id may already be in the list when the wait begins; the predicate is checked before
        // blocking, so that acknowledgement is not missed.
        return std::find(m_acks.begin(), m_acks.end(), mid) != m_acks.end();
    });
}

bool BrokerClient::Subscribe(const std::string& pattern) {
    int mid = 0;
    // The lock keeps the acknowledgement from being seen before its id is.
    std::unique_lock lock(m_mutex);
    const int rc = mosquitto_subscribe_v5(m_mosq, &mid, pattern.c_str(), 1, 0, nullptr);
    lock.unlock();
    return rc == MOSQ_ERR_SUCCESS && WaitForAck(mid);
}

bool BrokerClient::Publish(const std::string& topic, const std::string& payload, bool retain) {
    int mid = 0;
    std::unique_lock lock(m_mutex);
    // QoS 1 is what makes the broker acknowledge; at QoS 0 there would be no answer from it to
    // wait for.
    const int rc =
        mosquitto_publish_v5(m_mosq, &mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain, nullptr);
    lock.unlock();
    return rc == MOSQ_ERR_SUCCESS && WaitForAck(mid);
}

bool BrokerClient::PublishAs(const std::string& actor, const std::string& topic,
                             const std::string& payload) {
    // User properties exist only in MQTT 5, so this needs a client connected with Protocol::V5.
    mosquitto_property* properties = nullptr;
    mosquitto_property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY, "actor",
                                       actor.c_str());
    int mid = 0;
    std::unique_lock lock(m_mutex);
    const int rc =
        mosquitto_publish_v5(m_mosq, &mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, false, properties);
    lock.unlock();
    // The list stays the caller's after the publish call, so it is freed whether or not that
    // succeeded.
    mosquitto_property_free_all(&properties);
    return rc == MOSQ_ERR_SUCCESS && WaitForAck(mid);
}

std::optional<ReceivedMessage>
BrokerClient::WaitFor(const std::function<bool(const ReceivedMessage&)>& matches,
                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    std::optional<ReceivedMessage> found;
    // `matches` runs with m_mutex held, so it must not call back into this client: Messages(), for
    // one, would lock the same mutex again. The match is copied but not removed. After "on" and
    // then "off" on one topic, WaitForTopic() returns "on" each time until Clear() is called.
    m_changed.wait_for(lock, timeout, [&] {
        const auto it = std::find_if(m_messages.begin(), m_messages.end(), matches);
        if (it != m_messages.end()) {
            found = *it;
        }
        return found.has_value();
    });
    return found;
}

bool BrokerClient::WaitFor(const std::string& topic, const std::string& payload,
                           std::chrono::milliseconds timeout) {
    return WaitFor(
               [&](const ReceivedMessage& m) { return m.topic == topic && m.payload == payload; },
               timeout)
        .has_value();
}

std::optional<std::string> BrokerClient::WaitForTopic(const std::string& topic,
                                                      std::chrono::milliseconds timeout) {
    const auto found = WaitFor([&](const ReceivedMessage& m) { return m.topic == topic; }, timeout);
    if (!found) {
        return std::nullopt;
    }
    return found->payload;
}

std::vector<ReceivedMessage> BrokerClient::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::string> BrokerClient::PayloadsOn(const std::string& topic) const {
    std::vector<std::string> payloads;
    // Messages() locks and returns a copy, so the filtering runs without the lock; taking m_mutex
    // here as well would deadlock.
    for (const ReceivedMessage& message : Messages()) {
        if (message.topic == topic) {
            payloads.push_back(message.payload);
        }
    }
    return payloads;
}

void BrokerClient::Clear() {
    std::lock_guard lock(m_mutex);
    // Acknowledged ids are kept, so a Publish() waiting on another thread is not disturbed.
    m_messages.clear();
}

} // namespace test_support
