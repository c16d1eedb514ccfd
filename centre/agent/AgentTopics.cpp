#include "AgentTopics.h"

#include <utility>

namespace agent {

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

std::string AgentTopics::EveryAgent(std::string_view rest) {
    return std::string(kTopicRoot) + "/+/" + std::string(rest);
}

std::string AgentTopics::EveryTopic() {
    return std::string(kTopicRoot) + "/#";
}

std::string AgentTopics::Preset(std::string_view name) {
    return std::string(kPresetsRoot) + "/" + std::string(name);
}

std::string AgentTopics::Status() const {
    return Under("status");
}
std::string AgentTopics::Info() const {
    return Under("info");
}
std::string AgentTopics::Error() const {
    return Under("error");
}
std::string AgentTopics::Changes() const {
    return Under("changes");
}
std::string AgentTopics::Keys() const {
    return Under("keys");
}
std::string AgentTopics::Lock() const {
    return Under("lock");
}
std::string AgentTopics::State(std::string_view key) const {
    return Under("state/" + std::string(key));
}
std::string AgentTopics::Set(std::string_view key) const {
    return Under("set/" + std::string(key));
}
std::string AgentTopics::Command(std::string_view command) const {
    return Under("command/" + std::string(command));
}
std::string AgentTopics::Ping() const {
    return Under("presence/ping");
}
std::string AgentTopics::Pong() const {
    return Under("presence/pong");
}
std::string AgentTopics::AllSets() const {
    return Under("set/+");
}
std::string AgentTopics::AllCommands() const {
    return Under("command/+");
}

std::optional<std::string> AgentTopics::After(std::string_view prefix,
                                              std::string_view topic) const {
    const std::string start = Under(prefix);
    if (!topic.starts_with(start) || topic.size() == start.size()) {
        return std::nullopt;
    }
    const auto rest = topic.substr(start.size());
    if (rest.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(rest);
}

std::optional<std::string> AgentTopics::KeyOfSet(std::string_view topic) const {
    return After("set/", topic);
}

std::optional<std::string> AgentTopics::CommandOf(std::string_view topic) const {
    return After("command/", topic);
}

} // namespace agent
