#pragma once
// The provider's logic: a consumer's Glow requests answered from the box as
// the settings layer sees it (AgentBox); sets, the reset, the lock and the
// unlock go through the agent's door (Door.h), from the consumer's address
// via "ember". Knows nothing of sockets: the server hands it decoded
// messages per consumer and sends what it gives back.
//
// - getDirectory on the top: the root node; on a node: its children, each
//   qualified with its contents; on a parameter or the function: the
//   element. The consumer is then told of every later change under it.
// - subscribe/unsubscribe on a parameter: told of its changes, or not.
//   Only elements of the tree are watched or subscribed to, at most
//   kMaxSubscriptions per consumer; anything else is refused, not kept.
// - a parameter with a value: a set. The consumer gets the parameter's value
//   back, the new one or (a refused set) the one it kept. lock/locked (true
//   or false) locks "On air" and unlocks, lock/reason locks with its text.
// - invoke on the reset function: the reset, answered with its result.
// LockChanged(), whenever the agent's lock moves: the lock's parameters go
// to each consumer that asked for them at once.
// Polled(), after every poll of the box: what changed (values, limits,
// choices, access, online) goes to each consumer that asked for it: the
// element that changed, with all its contents.
//
// Runs on the agent's thread, like every call into the box.

#include "AgentBox.h"
#include "Door.h"
#include "EmberTree.h"
#include "Glow.h"
#include "KeyAllowed.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ember {

using ConsumerId = int;

// The most paths one consumer may subscribe to and watch, counted together.
// The box's whole tree, every element both subscribed to and watched, is
// under a hundred; a consumer asking for more is refused past this, logged
// once.
inline constexpr std::size_t kMaxSubscriptions = 256;

class EmberProvider {
public:
    using Send = std::function<void(ConsumerId, const GlowRoot&)>;
    using Log = std::function<void(const std::string&)>;

    EmberProvider(agent::AgentBox& box, const std::string& name, Send send, Log log = {});

    // The agent's door; no request is taken before it is there.
    void Attach(agent::Door& door);
    void LockChanged();

    void Connected(ConsumerId id, std::string address);
    void Disconnected(ConsumerId id);
    void Message(ConsumerId id, const GlowRoot& root);
    // After every poll: `present` is whether a box answered.
    void Polled(bool present);

    const EmberTree& Tree() const { return m_tree; }
    // The paths a consumer subscribes to and watches, counted together.
    std::size_t Subscriptions(ConsumerId id) const;

private:
    struct Consumer {
        std::string address;
        std::set<Path> watched;    // getDirectory asked: the element and its children
        std::set<Path> subscribed; // parameters
        bool refused = false;      // asked past kMaxSubscriptions: logged once
    };

    void Request(ConsumerId id, const Element& element);
    void Directory(ConsumerId id, const Path& path);
    // Adds `path` to `paths`, one of the consumer's own, while it is under
    // kMaxSubscriptions.
    void Keep(Consumer& consumer, std::set<Path>& paths, const Path& path);
    void SetValue(ConsumerId id, const Path& path, const Value& value);
    // A value written to `parameter` (a key's, or the lock's state or
    // reason: who holds it is never written) as the door's request.
    agent::Request RequestFor(const TreeParameter& parameter, const Value& value) const;
    agent::RequestSource SourceOf(ConsumerId id) const;
    void Invoke(ConsumerId id, const Path& path, const Invocation& invocation);
    void Notify();

    ParameterContents ContentsOf(const TreeParameter& parameter) const;
    NodeContents ContentsOfNode(const Path& path) const;
    Element ParameterElement(const TreeParameter& parameter, ParameterContents contents) const;
    Element NodeElement(const Path& path, bool withChildren) const;
    Element FunctionElement() const;
    bool Wants(const Consumer& consumer, const Path& path) const;

    agent::AgentBox& m_box;
    agent::Door* m_door = nullptr;
    EmberTree m_tree;
    Send m_send;
    Log m_log;

    bool m_present = false;
    std::string m_model;
    agent::KeyValues m_values;
    std::vector<centre::settings::KeyAllowed> m_allowed; // what the box allows now
    std::optional<agent::LockHolder> m_lock;

    std::map<ConsumerId, Consumer> m_consumers;
    std::map<Path, ParameterContents> m_told; // what consumers were last told
    std::map<Path, NodeContents> m_toldNodes;
};

} // namespace ember
