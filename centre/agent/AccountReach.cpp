#include "AccountReach.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace agent {
namespace {

// A box name no agent can take (see NameProblem): nobody acts on the probe.
constexpr const char* kNobody = "~probe";
constexpr const char* kProbeKey = "probe";
// MQTT 5 reason codes from 0x80 on are refusals.
constexpr int kFirstRefusal = 0x80;

// What the session's handlers saw, for the thread that waits.
struct ProbeSight {
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    bool down = false;
    std::optional<int> reason;

    template <typename Done> bool WaitUntil(std::chrono::milliseconds timeout, Done done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return done() || down; }) && done();
    }
};

} // namespace

std::string ReachProbeTopic() {
    return AgentTopics(kNobody).Set(kProbeKey);
}

AccountReach CheckAccountReach(const SessionOptions& broker, const AgentTopics& topics,
                               std::chrono::milliseconds timeout) {
    if (broker.version == MqttVersion::V311) {
        return AccountReach::NotTold;
    }
    SessionOptions options = broker;
    options.clientId = topics.ClientId() + "-reach-" + std::to_string(::getpid());
    options.willTopic.clear();
    options.keepSession = false;

    ProbeSight sight;
    SessionHandlers handlers;
    handlers.connected = [&sight] {
        std::lock_guard lock(sight.mutex);
        sight.connected = true;
        sight.changed.notify_all();
    };
    handlers.disconnected = [&sight](int, const std::string&) {
        std::lock_guard lock(sight.mutex);
        sight.down = true;
        sight.changed.notify_all();
    };
    handlers.acknowledged = [&sight](int reasonCode) {
        std::lock_guard lock(sight.mutex);
        sight.reason = reasonCode;
        sight.changed.notify_all();
    };
    // One attempt: the agent's own session deals with a broker that is away.
    handlers.reconnecting = [] { return false; };

    MqttSession session(options, handlers);
    session.Start();
    AccountReach reach = AccountReach::NotTold;
    if (sight.WaitUntil(timeout, [&sight] { return sight.connected; }) &&
        session.Version() == MqttVersion::V5 && session.Publish(ReachProbeTopic(), {}, false, 1) &&
        sight.WaitUntil(timeout, [&sight] { return sight.reason.has_value(); })) {
        std::lock_guard lock(sight.mutex);
        reach =
            *sight.reason >= kFirstRefusal ? AccountReach::OwnBoxOnly : AccountReach::OtherBoxes;
    }
    session.Stop();
    return reach;
}

std::string OpenBrokerWarning(const AgentTopics& topics) {
    return "warning: the broker let this agent's account publish a set for another box (" +
           ReachProbeTopic() + "): any client with it can command every box; give " +
           topics.Name() +
           " an account of its own under the shipped ACL (see the README's facility network)";
}

} // namespace agent
