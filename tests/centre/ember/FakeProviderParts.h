#pragma once
// A box and a door of the test's own for the provider: three keys of the
// catalogue the program builds (an option, a number whose allowed maximum
// the test moves, a read-only text), every request the door is handed
// written down, a lock the test holds.

#include "EmberProvider.h"
#include "KeyCatalogueJson.h"
#include "SettingsBox.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ember::test {

inline const std::vector<std::string> kFakeKeys = {"audio.mute", "genlock.horizontal-delay",
                                                   "info.firmware"};

class FakeBox : public agent::AgentBox {
public:
    std::vector<agent::KeyDescription> Keys() const override {
        std::vector<agent::KeyDescription> keys;
        for (const agent::KeyDescription& key : agent::CatalogueKeys()) {
            if (std::find(kFakeKeys.begin(), kFakeKeys.end(), key.key) != kFakeKeys.end()) {
                keys.push_back(key);
            }
        }
        return keys;
    }
    bool Poll() override { return true; }
    agent::KeyValues Values() const override { return values; }
    agent::KeyValues ReadValues() override { return values; }
    QJsonObject Info() override { return {{QStringLiteral("model"), 66}}; }
    // The three keys as the catalogue writes them with a box that allows
    // both mute values and delays up to `allowedMax`.
    std::string KeysJson() const override {
        namespace settings = centre::settings;
        const settings::KeyAllowed mute{settings::FindKey("audio.mute"), {0, 1}};
        const settings::KeyAllowed delay{
            settings::FindKey("genlock.horizontal-delay"), {}, 0, allowedMax};
        const QJsonArray keys{settings::KeyJson(*mute.key, &mute),
                              settings::KeyJson(*delay.key, &delay),
                              settings::KeyJson(*settings::FindKey("info.firmware"), nullptr)};
        return QJsonDocument(keys).toJson(QJsonDocument::Compact).toStdString();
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
            return {agent::Reason::Invalid, request.unreadable, {}, {}, {}};
        }
        if (request.kind == Kind::Unlock) {
            lock.reset();
            return {};
        }
        if (lock) {
            return {agent::Reason::Locked, agent::LockedText(*lock), {}, lock, {}};
        }
        if (request.kind == Kind::Lock) {
            lock = agent::LockHolder{source.by, request.reason, "2026-12-18T10:00:00Z"};
            return {};
        }
        if (request.kind == Kind::Set) {
            m_box.SetValues(request.values);
            return {agent::Reason::Done, {}, {}, {}, m_box.values};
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
