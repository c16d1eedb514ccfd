#pragma once
// A box and an agent of the test's own for the provider: three keys of the
// catalogue the program builds (an option, a number whose allowed maximum
// the test moves, a read-only text), sets recorded, a lock the test holds.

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
        const settings::KeyAllowed delay{settings::FindKey("genlock.horizontal-delay"), {}, 0,
                                         allowedMax};
        const QJsonArray keys{settings::KeyJson(*mute.key, &mute),
                              settings::KeyJson(*delay.key, &delay),
                              settings::KeyJson(*settings::FindKey("info.firmware"), nullptr)};
        return QJsonDocument(keys).toJson(QJsonDocument::Compact).toStdString();
    }
    agent::SetOutcome SetValue(const std::string& key, const std::string& value) override {
        values[key] = value;
        return {true, {}};
    }
    void Reset() override {}

    agent::KeyValues values{
        {"audio.mute", "OFF"}, {"genlock.horizontal-delay", "10"}, {"info.firmware", "1.26"}};
    int allowedMax = 2200;
};

class FakeHost : public ProviderHost {
public:
    explicit FakeHost(FakeBox& box) : m_box(box) {}
    HostSetOutcome Set(const std::string& key, const std::string& value,
                       const std::string& by) override {
        sets.push_back(key + "=" + value + " by " + by);
        m_box.SetValue(key, value);
        return {true, {}, m_box.values};
    }
    bool Reset(const std::string&) override { return true; }
    std::optional<LockHolder> Lock() const override { return lock; }
    void Refused(const std::string& key, const std::string& value, const std::string& reason,
                 const std::string& by) override {
        refusals.push_back(key + " " + value + ": " + reason + " by " + by);
    }

    std::optional<LockHolder> lock;
    std::vector<std::string> sets;
    std::vector<std::string> refusals;

private:
    FakeBox& m_box;
};

} // namespace ember::test
