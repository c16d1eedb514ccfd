#pragma once
// The Ember+ provider as the agent runs it (`tessivar serve --ember
// ADDR:PORT`): the server and the provider on the agent's thread, sets and
// resets through the agent.

#include "AgentPeer.h"
#include "EmberProvider.h"
#include "EmberServer.h"

#include <memory>
#include <optional>
#include <string>

namespace ember {

class EmberPeer : public agent::AgentPeer {
public:
    // Listens at once: EmberSetupError when it cannot.
    EmberPeer(const EmberServerOptions& options, agent::AgentBox& box, const std::string& name,
              std::function<void(const std::string&)> log);

    int WakeFd() const override { return m_server.WakeFd(); }
    void Start(agent::Door& door) override { m_provider.Attach(door); }
    void Serve() override { m_server.Serve(); }
    void Polled(bool present) override;
    void LockChanged() override { m_provider.LockChanged(); }

    std::uint16_t Port() const { return m_server.Port(); }

private:
    EmberServer m_server;
    EmberProvider m_provider;
};

// agent::PeerMaker for `--ember ADDR:PORT`.
std::unique_ptr<agent::AgentPeer> MakeEmberPeer(const std::string& address, agent::AgentBox& box,
                                                const std::string& name,
                                                const std::function<void(const std::string&)>& log);

} // namespace ember
