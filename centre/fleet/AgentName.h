#pragma once
// NAME: what tells one box-host from the others on a shared broker. Topics
// live under tolvik/NAME/ and the MQTT client id is tessivar-NAME, so NAME
// may hold only letters, digits, '.', '_' and '-' (no MQTT wildcard, no
// level separator), at most 64 of them.
//
// The box's identification record carries no serial number, so the default
// is the machine's host name: one agent serves the box on the USB port of
// its own host.

#include <optional>
#include <string>
#include <string_view>

namespace agent {

inline constexpr std::size_t kMaxNameLength = 64;

// Why `name` cannot be used; nullopt when it can.
std::optional<std::string> NameProblem(std::string_view name);

// The host name with every character NAME cannot hold replaced by '-', cut
// to kMaxNameLength; "tolvik" when the host has no name.
std::string DefaultAgentName();
std::string NameFromHostName(std::string_view hostName);

} // namespace agent

namespace agent {

// A setting's KEY follows the rule of NAME: it stands in a set/KEY topic,
// so it holds no wildcard and no level separator.
bool IsKeyName(std::string_view key);

} // namespace agent
