#include "EmberPeer.h"

namespace ember {

EmberPeer::EmberPeer(const EmberServerOptions& options, agent::AgentBox& box,
                     const std::string& name, std::function<void(const std::string&)> log)
    : m_server(options, log),
      m_provider(
          box, *this, name,
          [this](ConsumerId id, const GlowRoot& root) { m_server.Send(id, root); }, log) {
    m_server.Attach(m_provider);
}

void EmberPeer::Polled(bool present) {
    m_provider.Polled(present);
    // Consumers found not reading while they were told are closed now.
    m_server.Serve();
}

HostSetOutcome EmberPeer::Set(const std::string& key, const std::string& value,
                              const std::string& by) {
    if (m_agent == nullptr) {
        return {false, "the agent is not running", {}};
    }
    HostSetOutcome outcome;
    const agent::SetOutcome set = m_agent->SetFrom(key, value, {kViaEmber, by}, outcome.values);
    outcome.written = set.written;
    outcome.problem = set.problem;
    return outcome;
}

bool EmberPeer::Reset(const std::string& by) {
    return m_agent != nullptr && m_agent->ResetFrom({kViaEmber, by});
}

std::optional<LockHolder> EmberPeer::Lock() const {
    if (m_agent == nullptr) {
        return std::nullopt;
    }
    const auto held = m_agent->Locked();
    return held ? std::optional<LockHolder>(LockHolder{held->by, held->reason}) : std::nullopt;
}

void EmberPeer::Refused(const std::string& key, const std::string& value, const std::string& reason,
                        const std::string& by) {
    if (m_agent != nullptr) {
        m_agent->RefusedFrom(key, value, reason, {kViaEmber, by});
    }
}

std::unique_ptr<agent::AgentPeer>
MakeEmberPeer(const std::string& address, agent::AgentBox& box, const std::string& name,
              const std::function<void(const std::string&)>& log) {
    const auto parsed = ParseEmberAddress(address);
    if (!parsed) {
        throw agent::PeerUsageError(
            "ADDR:PORT expected, the address of the control network's interface and a port "
            "(9000 is usual)");
    }
    EmberServerOptions options;
    options.address = *parsed;
    auto peer = std::make_unique<EmberPeer>(options, box, name, log);
    log("Ember+ provider at " + parsed->Text() + " (no login: keep it on the control network)");
    return peer;
}

} // namespace ember
