#pragma once
// Another way in to the box that the agent serves on its own thread beside
// MQTT (the Ember+ provider, `tessivar serve --ember`). The agent knows it
// only through this interface: the peer's descriptor joins the agent's
// wait, and its sets and resets go the agent's way (PeerAgent), so that
// every way in is checked, answered on the error topic and told alike.

#include "AgentBox.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace agent {

// Who asked: how the change came (`via`, "ember") and who sent it (`by`, the
// consumer's address).
struct PeerSource {
    std::string via;
    std::string by;
};

// Who holds the box's lock, as a peer shows it.
struct PeerLock {
    std::string by;
    std::string reason;
};

// What the agent does for a peer.
class PeerAgent {
public:
    virtual ~PeerAgent() = default;
    // Who holds the box now; nullopt while nobody does.
    virtual std::optional<PeerLock> Locked() const = 0;
    // As a set on set/KEY: the settings layer's checks and writes, a problem
    // answered on the error topic, the state topic updated. `readBack` gets
    // every key read back after a write.
    virtual SetOutcome SetFrom(const std::string& key, const std::string& value,
                               const PeerSource& source, KeyValues& readBack) = 0;
    // As command/reset; false when there is no box.
    virtual bool ResetFrom(const PeerSource& source) = 0;
    // A request the peer refused by itself, answered on the error topic.
    virtual void RefusedFrom(const std::string& key, const std::string& value,
                             const std::string& reason, const PeerSource& source) = 0;
};

class AgentPeer {
public:
    virtual ~AgentPeer() = default;
    // Readable when the peer has work (a level-triggered descriptor).
    virtual int WakeFd() const = 0;
    // The agent is there: called once before the first Serve().
    virtual void Start(PeerAgent& agent) = 0;
    // Does the work that is ready, without blocking.
    virtual void Serve() = 0;
    // After every poll of the box; `present` whether one answers.
    virtual void Polled(bool present) = 0;
};

// Bad words for a peer's option (exit code 2).
struct PeerUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Makes the peer for `--ember ADDR:PORT`: PeerUsageError for a bad address,
// std::runtime_error when it cannot listen.
using PeerMaker = std::function<std::unique_ptr<AgentPeer>(
    const std::string& address, AgentBox& box, const std::string& name,
    const std::function<void(const std::string&)>& log)>;

} // namespace agent
