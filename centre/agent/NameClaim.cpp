#include "NameClaim.h"

#include "AgentInbox.h"
#include "AgentLock.h"
#include "AgentName.h"
#include "PayloadText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace agent {
namespace {

using Clock = std::chrono::steady_clock;

std::string FreshToken() {
    std::random_device random;
    return std::to_string(::getpid()) + "-" + std::to_string(random()) + "-" +
           std::to_string(random());
}

// Blocks until the inbox has something or `deadline` passed.
void WaitForInbox(const AgentInbox& inbox, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return;
    }
    pollfd wake{inbox.WakeFd(), POLLIN, 0};
    ::poll(&wake, 1, static_cast<int>(left) + 1);
}

// The holder's description from a pong for `token`; nullopt for another pong.
std::optional<std::string> HolderFromPong(const std::string& payload, const std::string& token) {
    const QJsonObject pong = QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
    if (pong.value(QStringLiteral("ping")).toString().toStdString() != token) {
        return std::nullopt;
    }
    return "host " + pong.value(QStringLiteral("host")).toString().toStdString() + ", process " +
           std::to_string(pong.value(QStringLiteral("pid")).toInteger());
}

bool StatusSaysUp(const std::string& status) {
    return status == kStatusOnline || status == kStatusNoBox;
}

// Sends the ping once connected and waits for what tells whether NAME is
// taken.
NameClaim AwaitAnswer(MqttSession& session, AgentInbox& inbox, const AgentTopics& topics,
                      const std::string& token, const ClaimTimeouts& timeouts, ClaimMoment moment) {
    auto deadline = Clock::now() + timeouts.connect;
    bool connected = false;
    bool pingBack = false;
    std::string status;
    std::string lock;
    while (Clock::now() < deadline) {
        WaitForInbox(inbox, deadline);
        for (const AgentEvent& event : inbox.TakeAll()) {
            switch (event.kind) {
            case AgentEvent::Kind::Connected:
                connected = true;
                session.Subscribe(topics.Status());
                session.Subscribe(topics.Lock());
                session.Subscribe(topics.Pong());
                session.Subscribe(topics.Ping());
                session.Publish(topics.Ping(), token, false);
                deadline = Clock::now() + timeouts.answer;
                break;
            case AgentEvent::Kind::Disconnected:
            case AgentEvent::Kind::TakenOver:
                if (!connected) {
                    return {NameClaim::Outcome::BrokerUnreachable, event.reason, {}};
                }
                if (moment == ClaimMoment::Start) {
                    return {NameClaim::Outcome::Taken,
                            "the broker closed the check's connection (" + event.reason +
                                "): another connection took its client id, as the agent "
                                "serving " +
                                topics.Name() +
                                " does under the same account on a broker that gives each "
                                "connection its account's name as client id",
                            {}};
                }
                break;
            case AgentEvent::Kind::Message:
                if (event.message.topic == topics.Status()) {
                    status = event.message.payload;
                } else if (event.message.topic == topics.Lock()) {
                    // A cut document is unreadable, and LockFromDocument
                    // keeps the box locked for it.
                    lock = event.message.Cut() ? std::string("{") : event.message.payload;
                } else if (event.message.topic == topics.Ping() && event.message.payload == token) {
                    pingBack = true;
                } else if (event.message.topic == topics.Pong()) {
                    if (auto holder = HolderFromPong(event.message.payload, token)) {
                        return {NameClaim::Outcome::Taken, *holder, {}};
                    }
                }
                break;
            }
        }
        if (pingBack && !StatusSaysUp(status) && moment == ClaimMoment::Reconnection) {
            return {NameClaim::Outcome::Free, {}, lock};
        }
    }
    if (!connected) {
        return {NameClaim::Outcome::BrokerUnreachable, "no answer from the broker", {}};
    }
    return {NameClaim::Outcome::Free, {}, lock};
}

} // namespace

std::string PongFor(const std::string& pingToken) {
    QJsonObject pong;
    pong.insert(QStringLiteral("ping"), QString::fromStdString(pingToken));
    pong.insert(QStringLiteral("host"), QString::fromStdString(DefaultAgentName()));
    pong.insert(QStringLiteral("pid"), static_cast<qint64>(::getpid()));
    return QJsonDocument(pong).toJson(QJsonDocument::Compact).toStdString();
}

NameClaim ClaimName(const SessionOptions& broker, const AgentTopics& topics,
                    const ClaimTimeouts& timeouts, ClaimMoment moment) {
    const std::string token = FreshToken();
    SessionOptions options = broker;
    options.clientId = topics.ClientId() + "-check-" + token;
    options.willTopic.clear();
    options.keepSession = false;
    options.maxPayload = std::max(kMaxPayload, kMaxLockDocument);

    AgentInbox inbox;
    SessionHandlers handlers = inbox.Handlers();
    // One connection: coming back would push off whoever took its id.
    handlers.reconnecting = [] { return false; };
    MqttSession session(options, handlers);
    session.Start();
    const NameClaim claim = AwaitAnswer(session, inbox, topics, token, timeouts, moment);
    // The session ends after this: its thread must not wait for room.
    inbox.Close();
    return claim;
}

} // namespace agent
