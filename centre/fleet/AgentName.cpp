#include "AgentName.h"

#include <unistd.h>

#include <array>
#include <climits>

namespace agent {
namespace {

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

std::optional<std::string> NameProblem(std::string_view name) {
    if (name.empty()) {
        return std::string("the name is empty");
    }
    if (name.size() > kMaxNameLength) {
        return "the name is longer than " + std::to_string(kMaxNameLength) + " characters";
    }
    for (char c : name) {
        if (!IsNameCharacter(c)) {
            return "the name may hold only letters, digits, '.', '_' and '-'";
        }
    }
    return std::nullopt;
}

std::string NameFromHostName(std::string_view hostName) {
    std::string name;
    for (char c : hostName.substr(0, kMaxNameLength)) {
        name += IsNameCharacter(c) ? c : '-';
    }
    return name.empty() ? std::string("tolvik") : name;
}

std::string DefaultAgentName() {
    std::array<char, HOST_NAME_MAX + 1> host{};
    if (::gethostname(host.data(), host.size() - 1) != 0) {
        return NameFromHostName({});
    }
    return NameFromHostName(host.data());
}

} // namespace agent

namespace agent {

bool IsKeyName(std::string_view key) {
    return !NameProblem(key).has_value();
}

} // namespace agent
