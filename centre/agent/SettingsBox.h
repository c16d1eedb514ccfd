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

// Every key of the catalogue the program builds, as the agent describes it
// (what SettingsBox::Keys gives).
std::vector<KeyDescription> CatalogueKeys();

class SettingsBox : public AgentBox {
public:
    SettingsBox();
    ~SettingsBox() override;

    std::vector<KeyDescription> Keys() const override;
    bool Poll() override;
    KeyValues Values() const override;
    KeyValues ReadValues() override;
    QJsonObject Info() override;
    std::string KeysJson() const override;
    std::vector<KeyOutcome>
    CheckValues(const std::vector<std::pair<std::string, std::string>>& values) const override;
    SetOutcome SetValues(const std::vector<std::pair<std::string, std::string>>& values) override;
    void Reset() override;

private:
    std::unique_ptr<centre::settings::BoxWatch> m_watch;
};

} // namespace agent
