// The box's one door (Door.h): every set, reset, lock and unlock of every
// front is checked here in one order, carried out, answered and recorded.

#include "Agent.h"
#include "AgentName.h"
#include "PayloadText.h"

#include <algorithm>
#include <chrono>

namespace agent {
namespace {

std::string Now() {
    return RecordTime(std::chrono::system_clock::now());
}

// A value as a record or an answer may quote it: short, every byte printable.
std::string Quoted(const std::string& value) {
    return Excerpt(value, value.size(), kPayloadExcerpt);
}

// Every key of a set refused for one reason.
Outcome Refusal(const Request& request, Reason reason, const std::string& text) {
    Outcome outcome{reason, text, {}, {}};
    for (const auto& [key, value] : request.values) {
        outcome.keys.push_back({key, value, reason, text});
    }
    return outcome;
}

// A set whose keys `refused` names: those keys with their own reasons, the
// others not written for the first one's.
Outcome RefusedKeys(const Request& request, const std::vector<KeyOutcome>& refused) {
    const KeyOutcome& first = refused.front();
    Outcome outcome{first.reason, first.text, {}, {}};
    for (const auto& [key, value] : request.values) {
        const auto own = std::find_if(refused.begin(), refused.end(),
                                      [&key](const KeyOutcome& k) { return k.key == key; });
        outcome.keys.push_back(own != refused.end()
                                   ? *own
                                   : KeyOutcome{key, value, first.reason,
                                                "not written: " + first.key + " was refused"});
    }
    return outcome;
}

std::string_view KeyOfRequest(Request::Kind kind) {
    switch (kind) {
    case Request::Kind::Reset:
        return kResetKey;
    case Request::Kind::Lock:
        return kLockKey;
    case Request::Kind::Unlock:
        return kUnlockKey;
    case Request::Kind::Set:
        break;
    }
    return {};
}

} // namespace

Outcome Agent::Handle(const Request& request, const RequestSource& source) {
    Outcome outcome;
    switch (request.kind) {
    case Request::Kind::Set:
        outcome = SetValues(request, source);
        break;
    case Request::Kind::Reset:
        outcome = ResetBox(request, source);
        break;
    case Request::Kind::Lock:
        outcome = LockBox(request, source);
        break;
    case Request::Kind::Unlock:
        outcome = UnlockBox(request, source);
        break;
    }
    if (!outcome.Done()) {
        AnswerRefusal(request, source, outcome);
    }
    return outcome;
}

Outcome Agent::SetValues(const Request& request, const RequestSource& source) {
    if (!request.unreadable.empty()) {
        return Refusal(request, Reason::Invalid, request.unreadable);
    }
    if (request.values.empty()) {
        return Refusal(request, Reason::Invalid, "no settings given");
    }
    if (const auto refused = m_box.CheckValues(request.values); !refused.empty()) {
        return RefusedKeys(request, refused);
    }
    if (const auto held = m_lock.Held()) {
        return Refusal(request, Reason::Locked, LockedText(*held));
    }
    if (!m_present) {
        return Refusal(request, Reason::NoBox, std::string(kNoBoxText));
    }
    const SetOutcome set = m_box.SetValues(request.values);
    if (!set.refused.empty()) {
        return RefusedKeys(request, set.refused);
    }
    if (!set.written) {
        return Refusal(request, Reason::BoxError, set.boxError);
    }
    std::string asked;
    std::set<std::string> keys;
    for (const auto& [key, value] : request.values) {
        asked += (asked.empty() ? "" : " ") + key + "=" + Quoted(value);
        keys.insert(key);
    }
    Log("set " + asked + " via " + source.via + (source.by.empty() ? "" : " by " + source.by));
    Outcome outcome;
    outcome.values = m_box.ReadValues();
    PublishValues(outcome.values, source, keys);
    PublishKeys(false);
    if (!set.boxError.empty()) {
        // Some writes went out: their changes are recorded above, and the
        // box's refusal is answered as the request's outcome.
        const KeyValues values = outcome.values;
        outcome = Refusal(request, Reason::BoxError, set.boxError);
        outcome.values = values;
        return outcome;
    }
    for (const auto& [key, value] : request.values) {
        outcome.keys.push_back({key, value, Reason::Done, {}});
    }
    return outcome;
}

Outcome Agent::ResetBox(const Request& request, const RequestSource& source) {
    if (!request.unreadable.empty()) {
        return Refusal(request, Reason::Invalid, request.unreadable);
    }
    if (const auto held = m_lock.Held()) {
        return Refusal(request, Reason::Locked, LockedText(*held));
    }
    if (!m_present) {
        return Refusal(request, Reason::NoBox, std::string(kNoBoxText));
    }
    Log("hardware reset via " + source.via + (source.by.empty() ? "" : " by " + source.by));
    m_box.Reset();
    PublishRecord({Now(), std::string(kResetKey), {}, {}, source.by, source.via});
    // The box restarts: it counts as gone until a poll finds it again.
    m_present = false;
    ForgetValues();
    PublishInfo({}, false);
    PublishKeys(false);
    PublishStatus(false);
    return {};
}

Outcome Agent::LockBox(const Request& request, const RequestSource& source) {
    if (!request.unreadable.empty()) {
        return Refusal(request, Reason::Invalid, request.unreadable);
    }
    if (request.reason.empty()) {
        return Refusal(request, Reason::Invalid,
                       "say why the box is locked: the lock's reason, as text");
    }
    if (request.reason.size() > kMaxLockReason) {
        return Refusal(request, Reason::Invalid,
                       "the reason may be at most " + std::to_string(kMaxLockReason) +
                           " bytes long");
    }
    if (HasControlCharacter(request.reason)) {
        return Refusal(request, Reason::Invalid, "the reason holds a control character");
    }
    const LockHolder holder{source.by.empty() ? std::string(kUnnamedLocker) : source.by,
                            request.reason, LockTimeNow()};
    if (!m_lock.Take(holder)) {
        return Refusal(request, Reason::Locked,
                       "already " + LockedText(*m_lock.Held()) + "; unlock it first");
    }
    Log("locked on air by " + holder.by + " via " + source.via + ": " + holder.reason);
    PublishLock();
    PublishRecord({Now(), std::string(kLockKey), {}, holder.reason, source.by, source.via});
    if (m_options.lockChanged) {
        m_options.lockChanged();
    }
    return {};
}

Outcome Agent::UnlockBox(const Request& request, const RequestSource& source) {
    if (!request.unreadable.empty()) {
        return Refusal(request, Reason::Invalid, request.unreadable);
    }
    const auto held = m_lock.Held();
    if (const LockRelease release = m_lock.Release(); !release.released) {
        // Not locked, or a release the agent could not keep: still locked.
        return Refusal(request, Reason::NotAllowed, release.refusal);
    }
    Log("unlocked via " + source.via + " by " +
        (source.by.empty() ? std::string(kUnnamedLocker) : source.by) + " (locked by " + held->by +
        " since " + held->since + ")");
    PublishLock();
    PublishRecord({Now(), std::string(kUnlockKey), held->reason, {}, source.by, source.via});
    if (m_options.lockChanged) {
        m_options.lockChanged();
    }
    return {};
}

void Agent::AnswerRefusal(const Request& request, const RequestSource& source,
                          const Outcome& outcome) {
    const std::string time = Now();
    // What was sent, as the front received it, when it was one message.
    const auto sentQuote = [&request]() -> std::optional<std::string> {
        if (!request.sent) {
            return std::nullopt;
        }
        return Excerpt(*request.sent, request.sentSize, kPayloadExcerpt);
    };
    if (request.kind == Request::Kind::Set) {
        // Each key on its own set/KEY, as a set of that key alone is answered.
        for (const KeyOutcome& key : outcome.keys) {
            if (key.reason == Reason::Done) {
                continue;
            }
            const auto was = m_values.find(key.key);
            const std::string asked =
                request.values.size() == 1 && request.sent ? *sentQuote() : Quoted(key.value);
            PublishError(
                {Excerpt(m_topics.Set(key.key), m_topics.Set(key.key).size(), kTopicExcerpt), asked,
                 key.text, key.reason});
            if (IsKeyName(key.key)) {
                PublishRecord({time, key.key, was == m_values.end() ? std::string() : was->second,
                               asked, source.by, source.via, key.reason});
            }
        }
        return;
    }
    const std::string key(KeyOfRequest(request.kind));
    const std::string command = !request.command.empty()               ? request.command
                                : request.kind == Request::Kind::Reset ? std::string(kCommandReset)
                                : request.kind == Request::Kind::Unlock
                                    ? std::string(kCommandUnlock)
                                    : std::string(kCommandLock);
    const std::string asked = sentQuote()                            ? *sentQuote()
                              : request.kind == Request::Kind::Lock  ? Quoted(request.reason)
                              : request.kind == Request::Kind::Reset ? std::string(kPayloadReset)
                                                                     : std::string(kPayloadUnlock);
    PublishError({m_topics.Command(command), asked, outcome.text, outcome.reason});
    PublishRecord({time, key, {}, asked, source.by, source.via, outcome.reason});
}

} // namespace agent
