#pragma once
// A running agent: its MQTT session (client id tessivar-NAME, will
// "offline" on tolvik/NAME/status, the session kept across reconnections so
// that sets sent meanwhile are delivered), the agent's logic and the loop of
// the agent's thread that feeds it: messages as they arrive, a poll on
// every beat of the schedule, until the stop descriptor becomes readable.
//
// Run() first checks through the broker that no other agent serves NAME,
// then whether the broker lets its account command other boxes (a warning
// in the log when it does: see AccountReach.h).

#include "Agent.h"
#include "AgentBox.h"
#include "AgentLock.h"
#include "AgentPeer.h"
#include "NameClaim.h"
#include "PollSchedule.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace agent {

struct ServiceOptions {
    // Host, port, credentials, CA file and back-off; the client id, will and
    // session settings are the service's.
    SessionOptions broker;
    std::string name;
    bool discovery = false;
    std::chrono::milliseconds pollInterval = kPollInterval;
    PollSchedule::Now now = &PollSchedule::Clock::now;
    ClaimTimeouts claim;
    // How long the goodbye may wait for the broker's acknowledgement.
    std::chrono::milliseconds goodbyeTimeout{2000};
    // The agent's own state file, where the box's lock is kept
    // (LockStateFile.h: LockStateFileIn the state folder). Required.
    std::filesystem::path stateFile;
    // The box's lock, taken back at start (AgentLock::Restore); empty: the
    // service makes its own, kept in `stateFile`.
    std::shared_ptr<AgentLock> lock;
    // Diagnostics, one line each; may be empty. `trace` also hears every
    // value published.
    std::function<void(const std::string&)> log;
    std::function<void(const std::string&)> trace;
    // Another way in served on the agent's thread (the Ember+ provider); may
    // be null.
    AgentPeer* peer = nullptr;
};

enum class ServiceEnd {
    Stopped,           // the stop descriptor: said goodbye
    NameTaken,         // another agent serves NAME; nothing was published
    BrokerUnreachable, // the check of NAME could not reach the broker
    TakenOver,         // another agent took NAME over while this one ran
};

struct ServiceResult {
    ServiceEnd end = ServiceEnd::Stopped;
    std::string detail;
};

// Runs on the calling thread until `stopFd` is readable (an eventfd, a
// signalfd, a pipe) or the service cannot go on.
ServiceResult RunAgentService(AgentBox& box, const ServiceOptions& options, int stopFd);

} // namespace agent
