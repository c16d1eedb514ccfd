#include "AgentService.h"

#include "AccountReach.h"
#include "AgentInbox.h"
#include "PayloadText.h"

#include <poll.h>

#include <cerrno>
#include <optional>

namespace agent {
namespace {

SessionOptions AgentSession(const ServiceOptions& options, const AgentTopics& topics) {
    SessionOptions session = options.broker;
    session.clientId = topics.ClientId();
    session.willTopic = topics.Status();
    session.willPayload = std::string(kStatusOffline);
    session.keepSession = true;
    // A longer set or command is refused; its excess is never copied.
    session.maxPayload = kMaxSetManyPayload;
    return session;
}

// Blocks until the inbox, the peer or the stop descriptor is readable, or `timeout`.
// True when the stop descriptor is.
bool Wait(const AgentInbox& inbox, int stopFd, const AgentPeer* peer,
          std::chrono::milliseconds timeout) {
    pollfd fds[3] = {{inbox.WakeFd(), POLLIN, 0}, {stopFd, POLLIN, 0}, {-1, POLLIN, 0}};
    if (peer != nullptr) {
        fds[2].fd = peer->WakeFd();
    }
    int ready = 0;
    do {
        ready = ::poll(fds, 3, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

} // namespace

ServiceResult RunAgentService(AgentBox& box, const ServiceOptions& options, int stopFd) {
    const AgentTopics topics(options.name);
    const auto log = [&options](const std::string& line) {
        if (options.log) {
            options.log(line);
        }
    };

    const NameClaim claim = ClaimName(options.broker, topics, options.claim, ClaimMoment::Start);
    if (claim.outcome == NameClaim::Outcome::BrokerUnreachable) {
        return {ServiceEnd::BrokerUnreachable, claim.detail};
    }
    if (claim.outcome == NameClaim::Outcome::Taken) {
        return {ServiceEnd::NameTaken, claim.detail};
    }
    if (CheckAccountReach(options.broker, topics, options.claim.connect) ==
        AccountReach::OtherBoxes) {
        log(OpenBrokerWarning(topics));
    }

    const std::shared_ptr<AgentLock> lock =
        options.lock ? options.lock : std::make_shared<AgentLock>(options.stateFile, log);
    lock->Restore(claim.lockDocument);
    if (const auto held = lock->Held()) {
        log(OneLine("still locked on air by " + held->by + " since " + held->since + ": " +
                    held->reason));
    }

    AgentInbox inbox;
    SessionHandlers handlers = inbox.Handlers();
    // Lost connections are not always the broker's doing: another agent may
    // have connected with this one's client id. Ask again before coming back.
    handlers.reconnecting = [&options, &topics, &inbox] {
        const NameClaim again = ClaimName(options.broker, topics, options.claim);
        if (again.outcome != NameClaim::Outcome::Taken) {
            return true;
        }
        inbox.Push({AgentEvent::Kind::TakenOver, again.detail, {}});
        return false;
    };
    MqttSession session(AgentSession(options, topics), handlers);
    AgentOptions agentOptions{options.discovery, options.log, options.trace, {}};
    if (options.peer != nullptr) {
        // A peer shows the lock as soon as it moves, whichever front moved it.
        agentOptions.lockChanged = [peer = options.peer] { peer->LockChanged(); };
    }
    Agent agent(box, session, topics, agentOptions, *lock);
    PollSchedule schedule(options.pollInterval, options.now);

    // The box's picture is known before the first connection publishes it.
    agent.Poll();
    if (options.peer != nullptr) {
        options.peer->Start(agent);
        options.peer->Polled(agent.BoxPresent());
    }
    session.Start();
    std::optional<ServiceResult> end;
    while (!end) {
        const bool stop = Wait(inbox, stopFd, options.peer, schedule.Left());
        // What the broker delivered is carried out even when a stop came
        // with it: it was acknowledged, and nobody will send it again.
        for (const AgentEvent& event : inbox.TakeAll()) {
            switch (event.kind) {
            case AgentEvent::Kind::Connected:
                log("connected to " + options.broker.host + ":" +
                    std::to_string(options.broker.port) + " as " + topics.ClientId() + " (MQTT " +
                    VersionText(session.Version()) + ")");
                agent.OnConnected();
                break;
            case AgentEvent::Kind::Disconnected:
                log("broker connection lost (" + event.reason + "); connecting again");
                agent.OnDisconnected();
                break;
            case AgentEvent::Kind::TakenOver:
                end = ServiceResult{ServiceEnd::TakenOver, event.reason};
                break;
            case AgentEvent::Kind::Message:
                agent.OnMessage(event.message);
                break;
            }
        }
        if (stop && !end) {
            end = ServiceResult{ServiceEnd::Stopped, {}};
        }
        if (options.peer != nullptr) {
            options.peer->Serve();
        }
        if (!end && schedule.Due()) {
            agent.Poll();
            schedule.Ran();
            if (options.peer != nullptr) {
                options.peer->Polled(agent.BoxPresent());
            }
        }
    }
    // Nothing more is taken: the network thread must not wait for room.
    inbox.Close();
    if (end->end == ServiceEnd::TakenOver) {
        // The other agent holds the client id now: saying goodbye with it
        // would push that one off.
        return *end;
    }
    agent.PublishOffline();
    if (!session.Flush(options.goodbyeTimeout)) {
        log("the broker did not confirm the goodbye; its will says offline");
    }
    session.Stop();
    return *end;
}

} // namespace agent
