#include "EmberPeer.h"

namespace ember {

EmberPeer::EmberPeer(const EmberServerOptions& options, agent::AgentBox& box,
                     const std::string& name, std::function<void(const std::string&)> log)
    : m_server(options, log),
      m_provider(
          box, name, [this](ConsumerId id, const GlowRoot& root) { m_server.Send(id, root); },
          log) {
    m_server.Attach(m_provider);
}

void EmberPeer::Polled(bool present) {
    m_provider.Polled(present);
    // Consumers found not reading while they were told are closed now.
    m_server.Serve();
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
