#pragma once
// A box and an agent of the test's own for the provider: three keys (an
// option, a number whose allowed maximum the test moves, a read-only text),
// sets recorded, a lock the test holds.

#include "EmberProvider.h"

#include <optional>
#include <string>
#include <vector>

namespace ember::test {

using Kind = agent::KeyDescription::Kind;

class FakeBox : public agent::AgentBox {
public:
    std::vector<agent::KeyDescription> Keys() const override {
        return {{"audio.mute", "Mute", Kind::Choice, true, {"OFF", "ON"}, 0, 0},
                {"genlock.horizontal-delay", "H Delay", Kind::Number, true, {}, 0, 65535},
                {"info.firmware", "Firmware", Kind::Text, false, {}, 0, 0}};
    }
    bool Poll() override { return true; }
    agent::KeyValues Values() const override { return values; }
    agent::KeyValues ReadValues() override { return values; }
    QJsonObject Info() override { return {{QStringLiteral("model"), 66}}; }
    std::string KeysJson() const override {
        return R"([{"key":"audio.mute","kind":"option","read_only":false,)"
               R"("options":[{"text":"OFF"},{"text":"ON"}],"allowed":[0,1]},)"
               R"({"key":"genlock.horizontal-delay","kind":"number","read_only":false,)"
               R"("min":0,"max":65535,"allowed_min":0,"allowed_max":)" +
               std::to_string(allowedMax) +
               R"(},{"key":"info.firmware","kind":"text","read_only":true}])";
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
