#pragma once
// A box and a door of the test's own for the provider: three keys of the
// catalogue the program builds, as the catalogue's records (an option, a
// number whose allowed maximum the test moves, a read-only text), every
// request the door is handed written down, a lock the test holds.

#include "EmberProvider.h"
#include "SettingKeys.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ember::test {

class FakeBox : public agent::AgentBox {
public:
    std::span<const centre::settings::KeyInfo* const> Keys() const override { return m_keys; }
    bool Poll() override { return true; }
    agent::KeyValues Values() const override { return values; }
    agent::KeyValues ReadValues() override { return values; }
    QJsonObject Info() override { return {{QStringLiteral("model"), 66}}; }
    // A box that allows both mute values and delays up to `allowedMax`.
    std::vector<centre::settings::KeyAllowed> Allowed() const override {
        return {{m_keys[0], {0, 1}}, {m_keys[1], {}, 0, allowedMax}};
    }
    std::vector<agent::KeyOutcome>
    CheckValues(const std::vector<std::pair<std::string, std::string>>&) const override {
        return {};
    }
    agent::SetOutcome
    SetValues(const std::vector<std::pair<std::string, std::string>>& asked) override {
        for (const auto& [key, value] : asked) {
            values[key] = value;
        }
        return {true, {}, {}};
    }
    void Reset() override {}

    agent::KeyValues values{
        {"audio.mute", "OFF"}, {"genlock.horizontal-delay", "10"}, {"info.firmware", "1.26"}};
    int allowedMax = 2200;

private:
    std::vector<const centre::settings::KeyInfo*> m_keys{
        centre::settings::FindKey("audio.mute"),
        centre::settings::FindKey("genlock.horizontal-delay"),
        centre::settings::FindKey("info.firmware")};
};

// Carries out every set while unlocked, refuses everything but an unlock
// while locked; each request written as "set KEY=VALUE via V by B",
// "reset ...", "lock REASON ...", "unlock ...", with " (unreadable: WHY)".
class FakeDoor : public agent::Door {
public:
    explicit FakeDoor(FakeBox& box) : m_box(box) {}
    agent::Outcome Handle(const agent::Request& request,
                          const agent::RequestSource& source) override {
        using Kind = agent::Request::Kind;
        std::string text = request.kind == Kind::Set     ? "set"
                           : request.kind == Kind::Reset ? "reset"
                           : request.kind == Kind::Lock  ? "lock " + request.reason
                                                         : "unlock";
        for (const auto& [key, value] : request.values) {
            text += " " + key + "=" + value;
        }
        text += " via " + source.via + " by " + source.by;
        if (!request.unreadable.empty()) {
            text += " (unreadable: " + request.unreadable + ")";
        }
        requests.push_back(text);
        if (!request.unreadable.empty()) {
            return {agent::Reason::Invalid, request.unreadable, {}, {}};
        }
        if (request.kind == Kind::Unlock) {
            lock.reset();
            return {};
        }
        if (lock) {
            return {agent::Reason::Locked, agent::LockedText(*lock), {}, {}};
        }
        if (request.kind == Kind::Lock) {
            lock = agent::LockHolder{source.by, request.reason, "2026-12-18T10:00:00Z"};
            return {};
        }
        if (request.kind == Kind::Set) {
            m_box.SetValues(request.values);
            return {agent::Reason::Done, {}, {}, m_box.values};
        }
        return {};
    }
    std::optional<agent::LockHolder> Lock() const override { return lock; }

    std::optional<agent::LockHolder> lock;
    std::vector<std::string> requests;

private:
    FakeBox& m_box;
};

} // namespace ember::test
