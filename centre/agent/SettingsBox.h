#pragma once
// The agent's box: the settings layer's watch over the model-66 box on this
// machine (the window's connection poll and a reading of every key), and
// its session for sets and the reset.

#include "AgentBox.h"

#include <memory>
#include <vector>

namespace centre::settings {
class BoxWatch;
}

namespace agent {

class SettingsBox : public AgentBox {
public:
    SettingsBox();
    ~SettingsBox() override;

    std::span<const centre::settings::KeyInfo* const> Keys() const override;
    bool Poll() override;
    KeyValues Values() const override;
    KeyValues ReadValues() override;
    QJsonObject Info() override;
    std::vector<centre::settings::KeyAllowed> Allowed() const override;
    std::vector<KeyOutcome>
    CheckValues(const std::vector<std::pair<std::string, std::string>>& values) const override;
    SetOutcome SetValues(const std::vector<std::pair<std::string, std::string>>& values) override;
    void Reset() override;

private:
    std::unique_ptr<centre::settings::BoxWatch> m_watch;
};

} // namespace agent
