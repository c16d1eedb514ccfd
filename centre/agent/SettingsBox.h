#pragma once
// The agent's box: the settings layer's session for the model-66 box on
// this machine, opened when a box answers and dropped when it goes.

#include "centre/agent/AgentBox.h"

#include <memory>

namespace centre::settings {
class BoxSession;
}

namespace agent {

class SettingsBox : public AgentBox {
public:
    SettingsBox();
    ~SettingsBox() override;

    std::vector<KeySpec> Keys() const override;
    bool CheckPresence() override;
    KeyValues ReadValues() override;
    KeyValues Identity() override;
    SetOutcome SetValue(const std::string& key, const std::string& value) override;
    void Reset() override;

private:
    std::unique_ptr<centre::settings::BoxSession> m_session;
};

} // namespace agent
