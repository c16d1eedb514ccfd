#pragma once
// Another way in to the box that the agent serves on its own thread beside
// MQTT (the Ember+ provider, `tessivar serve --ember`). The agent knows it
// only through this interface: the peer's descriptor joins the agent's
// wait, and its sets, resets, locks and unlocks go through the agent's door
// (Door.h), so that every way in is checked, answered and recorded alike.

#include "AgentBox.h"
#include "Door.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace agent {

class AgentPeer {
public:
    virtual ~AgentPeer() = default;
    // Readable when the peer has work (a level-triggered descriptor).
    virtual int WakeFd() const = 0;
    // The agent's door is there: called once before the first Serve().
    virtual void Start(Door& door) = 0;
    // Does the work that is ready, without blocking.
    virtual void Serve() = 0;
    // After every poll of the box; `present` whether one answers.
    virtual void Polled(bool present) = 0;
    // The box's lock was taken or released, from whichever front.
    virtual void LockChanged() = 0;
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
