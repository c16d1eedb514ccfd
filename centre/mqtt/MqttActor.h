#pragma once
// Who sent an MQTT 5 message: the user property `actor` names the operator
// of a set or command (the panel puts its logged-in operator there). A
// sender's text is never passed on unbounded: ActorName keeps it only when
// it is a plain name.

#include <cstddef>
#include <string>
#include <string_view>

namespace agent {

// The MQTT 5 user property that names the operator of a set or command.
inline constexpr std::string_view kActorProperty = "actor";
inline constexpr std::size_t kMaxActorLength = 64;

// The name an `actor` property may carry: printable ASCII, at most
// kMaxActorLength bytes, not blank. Anything else names nobody (empty).
std::string ActorName(std::string_view raw);

} // namespace agent
