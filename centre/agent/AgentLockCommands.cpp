// The agent's lock commands: command/lock (the reason as text),
// command/unlock ("unlock") and command/on-air ("LOCK" or "UNLOCK", what a
// controller's lock control sends on its one topic), and the retained
// tolvik/NAME/lock that tells everyone the lock's holder.

#include "Agent.h"
#include "PayloadText.h"

namespace agent {
namespace {

// What a controller's lock control gives as the reason.
const std::string kOnAirReason = "On air";

} // namespace

void Agent::RunLockCommand(const std::string& command, const MqttMessage& message) {
    // Retained and control-character payloads were refused before this.
    if (command == kCommandLock) {
        if (message.payload.empty()) {
            PublishError(message, "say why the box is locked: the payload of command/lock is the "
                                  "reason, as text");
        } else if (message.payload.size() > kMaxLockReason) {
            PublishError(message, "the reason may be at most " + std::to_string(kMaxLockReason) +
                                      " bytes long");
        } else {
            LockBox(message, message.payload);
        }
    } else if (command == kCommandUnlock) {
        // An empty message is what clears a retained one: never a command.
        if (message.payload != kPayloadUnlock) {
            PublishError(message, "the lock is released for the payload \"unlock\" only");
        } else {
            UnlockBox(message);
        }
    } else if (message.payload == kOnAirLock) {
        LockBox(message, kOnAirReason);
    } else if (message.payload == kOnAirUnlock) {
        UnlockBox(message);
    } else {
        PublishError(message, "command/on-air takes \"LOCK\" or \"UNLOCK\"");
    }
}

void Agent::LockBox(const MqttMessage& message, const std::string& reason) {
    LockHolder holder{message.actor.empty() || HasControlCharacter(message.actor)
                          ? std::string(kUnnamedLocker)
                          : message.actor,
                      reason, LockTimeNow()};
    if (!m_lock.Take(holder)) {
        PublishError(message, "already " + *m_lock.Refusal() + "; unlock it first");
        return;
    }
    Log("locked on air by " + holder.by + ": " + holder.reason);
    PublishLock();
}

void Agent::UnlockBox(const MqttMessage& message) {
    const auto held = m_lock.Held();
    if (const LockRelease release = m_lock.Release(); !release.released) {
        PublishError(message, release.refusal);
        return;
    }
    Log("unlocked by " + (message.actor.empty() ? std::string(kUnnamedLocker) : message.actor) +
        " (locked by " + held->by + " since " + held->since + ")");
    PublishLock();
}

void Agent::PublishLock() {
    Publish(m_topics.Lock(), m_lock.Document(), true);
}

bool Agent::RefusedByLock(const MqttMessage& message) {
    const auto refusal = m_lock.Refusal();
    if (refusal) {
        PublishError(message, *refusal);
    }
    return refusal.has_value();
}

} // namespace agent
