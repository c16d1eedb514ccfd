/*
 * Spells the topics of an agent's tree and of the presets, and reads such topics back into their
 * parts. The builders put a level word, or a level and an item from Join, behind the root and NAME
 * through Under. ParseTopic goes the other way: Levels cuts the text at its slashes, then the
 * root, the number of levels and the level word pick the kind. KeyOfSet and CommandOf narrow that
 * result to one kind and this agent's NAME. Both directions use the same constants, so a changed
 * word changes for both.
 */
#include "AgentTopics.h"

#include <array>
#include <utility>
#include <vector>

namespace agent {
namespace {

// The levels of tolvik/NAME/LEVEL[/ITEM].
constexpr std::string_view kStatus = "status";
constexpr std::string_view kInfo = "info";
constexpr std::string_view kError = "error";
constexpr std::string_view kChanges = "changes";
constexpr std::string_view kKeys = "keys";
constexpr std::string_view kLock = "lock";
constexpr std::string_view kState = "state";
constexpr std::string_view kSet = "set";
constexpr std::string_view kCommand = "command";
constexpr std::string_view kPresence = "presence";
constexpr std::string_view kPing = "ping";
constexpr std::string_view kPong = "pong";

std::string Join(std::string_view level, std::string_view item) {
    return std::string(level) + "/" + std::string(item);
}

// The levels of `topic` between its slashes, when it has 2 to 4 of them.
std::optional<std::vector<std::string_view>> Levels(std::string_view topic) {
    std::vector<std::string_view> levels;
    for (;;) {
        const auto slash = topic.find('/');
        // At the last level find gives npos, and substr(0, npos) takes all that is left.
        levels.push_back(topic.substr(0, slash));
        // Stops once a fifth level is stored: that is enough for the check below to refuse the
        // topic, however many slashes follow.
        if (slash == std::string_view::npos || levels.size() > 4) {
            break;
        }
        topic.remove_prefix(slash + 1);
    }
    if (levels.size() < 2 || levels.size() > 4) {
        return std::nullopt;
    }
    // A leading, doubled or trailing slash leaves an empty level: tolvik/b/set/ splits into four
    // levels, the last one empty, and is refused.
    for (const std::string_view level : levels) {
        if (level.empty()) {
            return std::nullopt;
        }
    }
    // The views point into the caller's text and are valid only as long as it is.
    return levels;
}

} // namespace

AgentTopics::AgentTopics(std::string name) : m_name(std::move(name)) {}

std::string AgentTopics::ClientId() const {
    return "tessivar-" + m_name;
}

std::string AgentTopics::Under(std::string_view rest) const {
    return std::string(kTopicRoot) + "/" + m_name + "/" + std::string(rest);
}

std::string AgentTopics::Tree() const {
    return Under("#");
}

// Meant for building subscriptions. ItemOf compares NAME literally, so KeyOfSet on this object
// does not match tolvik/b/set/KEY.
AgentTopics AgentTopics::EveryAgent() {
    return AgentTopics("+");
}

std::string AgentTopics::EveryTopic() {
    return std::string(kTopicRoot) + "/#";
}

std::string AgentTopics::Preset(std::string_view name) {
    return Join(kPresetsRoot, name);
}

std::string AgentTopics::EveryPreset() {
    return Preset("+");
}

std::string AgentTopics::Status() const {
    return Under(kStatus);
}
std::string AgentTopics::Info() const {
    return Under(kInfo);
}
std::string AgentTopics::Error() const {
    return Under(kError);
}
std::string AgentTopics::Changes() const {
    return Under(kChanges);
}
std::string AgentTopics::Keys() const {
    return Under(kKeys);
}
std::string AgentTopics::Lock() const {
    return Under(kLock);
}
std::string AgentTopics::State(std::string_view key) const {
    return Under(Join(kState, key));
}
std::string AgentTopics::Set(std::string_view key) const {
    return Under(Join(kSet, key));
}
std::string AgentTopics::Command(std::string_view command) const {
    return Under(Join(kCommand, command));
}
std::string AgentTopics::Ping() const {
    return Under(Join(kPresence, kPing));
}
std::string AgentTopics::Pong() const {
    return Under(Join(kPresence, kPong));
}
std::string AgentTopics::AllSets() const {
    return Under(Join(kSet, "+"));
}
std::string AgentTopics::AllCommands() const {
    return Under(Join(kCommand, "+"));
}

std::optional<std::string> AgentTopics::ItemOf(FleetTopic::Kind kind,
                                               std::string_view topic) const {
    const auto parsed = ParseTopic(topic);
    if (!parsed || parsed->kind != kind || parsed->name != m_name) {
        return std::nullopt;
    }
    return parsed->item;
}

std::optional<std::string> AgentTopics::KeyOfSet(std::string_view topic) const {
    return ItemOf(FleetTopic::Kind::Set, topic);
}

std::optional<std::string> AgentTopics::CommandOf(std::string_view topic) const {
    return ItemOf(FleetTopic::Kind::Command, topic);
}

std::optional<FleetTopic> ParseTopic(std::string_view topic) {
    using Kind = FleetTopic::Kind;
    const auto levels = Levels(topic);
    if (!levels) {
        return std::nullopt;
    }
    const std::string_view root = (*levels)[0];
    const std::string name((*levels)[1]);
    if (root == kPresetsRoot) {
        // A preset has exactly two levels; a deeper topic under this root is refused.
        return levels->size() == 2 ? std::optional(FleetTopic{Kind::Preset, name, {}, {}})
                                   : std::nullopt;
    }
    // Ends tolvik/b here, so that the third level read below exists.
    if (root != kTopicRoot || levels->size() < 3) {
        return std::nullopt;
    }
    // The 2 counts the slashes after root and NAME: for tolvik/b/set/audio.mute the cut is at 6 +
    // 1 + 2 = 9, which leaves set/audio.mute.
    const std::string rest(topic.substr(root.size() + name.size() + 2));
    const std::string_view level = (*levels)[2];
    if (levels->size() == 3) {
        static constexpr std::array<std::pair<std::string_view, Kind>, 6> kAlone = {{
            {kStatus, Kind::Status},
            {kInfo, Kind::Info},
            {kError, Kind::Error},
            {kChanges, Kind::Changes},
            {kKeys, Kind::Keys},
            {kLock, Kind::Lock},
        }};
        for (const auto& [word, kind] : kAlone) {
            if (level == word) {
                return FleetTopic{kind, name, {}, rest};
            }
        }
        // A level that needs an item ends here when it comes without one, as tolvik/b/set does.
        return std::nullopt;
    }
    const std::string_view item = (*levels)[3];
    if (level == kState || level == kSet || level == kCommand) {
        const Kind kind = level == kState ? Kind::State : level == kSet ? Kind::Set : Kind::Command;
        return FleetTopic{kind, name, std::string(item), rest};
    }
    // Ping and Pong are told apart by kind alone, so item stays empty, while rest still holds
    // presence/ping or presence/pong.
    if (level == kPresence && (item == kPing || item == kPong)) {
        return FleetTopic{item == kPing ? Kind::Ping : Kind::Pong, name, {}, rest};
    }
    return std::nullopt;
}

} // namespace agent
