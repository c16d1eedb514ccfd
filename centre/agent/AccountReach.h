#pragma once
// Whether the broker lets this agent's account command other boxes. On a
// broker left open (anonymous clients, or an ACL that gives every account
// every topic) any box-host can set, reset, lock or unlock every box; the
// agent says so once at start, so that an open broker is noticed.
//
// The broker tells through its acknowledgement of a QoS 1 message (an MQTT 5
// reason code): the check publishes an empty set for a box no agent can
// serve ("~probe": NAME holds no '~'), on a connection of its own, and reads
// the reason. A subscription would not tell: mosquitto's ACL file grants
// every subscription and filters what it delivers. MQTT 3.1.1 has no reason
// codes, so on such a broker the answer is "not told".

#include "AgentTopics.h"
#include "MqttSession.h"

#include <chrono>
#include <string>

namespace agent {

enum class AccountReach {
    OwnBoxOnly, // the broker refused the set for another box
    OtherBoxes, // the broker took it
    NotTold,    // MQTT 3.1.1, no connection, or no answer in time
};

// The set topic the check publishes on.
std::string ReachProbeTopic();

// `broker` gives host, port, credentials and CA file; its client id, will
// and session settings are replaced. Each wait (connection, answer) lasts at
// most `timeout`.
AccountReach CheckAccountReach(const SessionOptions& broker, const AgentTopics& topics,
                               std::chrono::milliseconds timeout);

// The start-up warning for OtherBoxes.
std::string OpenBrokerWarning(const AgentTopics& topics);

} // namespace agent
