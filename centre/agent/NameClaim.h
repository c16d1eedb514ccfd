#pragma once
// Before an agent takes NAME it asks the broker whether another agent
// already serves it. Connecting straight away with client id tessivar-NAME
// would not tell: the broker would silently hand the id to the newcomer and
// drop the agent that holds it.
//
// The check runs on a connection of its own, with a client id nobody else
// uses. It subscribes to tolvik/NAME/status, presence/pong and
// presence/ping, then sends a ping with a fresh token. The broker answers in
// order: the retained status first, then the ping itself. When the status
// says no agent is up ("offline" or none), NAME is free as soon as the ping
// comes back. When it says an agent is up, that agent answers the ping on
// presence/pong; without an answer within `answerTimeout` the status was
// left behind by an agent that could not say goodbye, and NAME is free.
//
// A broker that gives each connection its account's name as client id
// (mosquitto's use_username_as_clientid) hands the check the id of an agent
// serving NAME under the same account, and pushes that agent off: the check
// cannot ask without it. That agent asks in turn before it comes back (a
// back-off later), and its check takes the id from this one (the broker
// closes the connection without a reason). So a check at start whose
// connection the broker closes finds NAME taken, and stays on for `answer`
// even when NAME looks free, so that the agent pushed off has the time to
// come back. (A broker that goes down just then also ends the start so.)
// The check makes one connection and never comes back on its own.
//
// The same connection reads the retained lock (tolvik/NAME/lock): it is
// subscribed before the ping is sent, so it has come when the ping comes
// back. A starting agent without a state file of its own takes the lock
// from it (AgentLock::Restore).

#include "AgentTopics.h"
#include "MqttSession.h"

#include <chrono>
#include <string>

namespace agent {

struct ClaimTimeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds answer{3000};
};

struct NameClaim {
    enum class Outcome { Free, Taken, BrokerUnreachable };
    Outcome outcome = Outcome::BrokerUnreachable;
    // Taken: the answer of the agent that holds NAME (its host and process).
    // BrokerUnreachable: why.
    std::string detail;
    // Free: the retained lock document of NAME; empty when there is none.
    std::string lockDocument;
};

// When the check is made: at an agent's start it stays on for the answer's
// time in any case; before a reconnection it ends as soon as it knows.
enum class ClaimMoment { Start, Reconnection };

// `broker` gives host, port, credentials and CA file; its client id, will
// and session settings are replaced.
NameClaim ClaimName(const SessionOptions& broker, const AgentTopics& topics,
                    const ClaimTimeouts& timeouts, ClaimMoment moment = ClaimMoment::Reconnection);

// The presence/pong payload the agent serving NAME sends for a ping.
std::string PongFor(const std::string& pingToken);

} // namespace agent
