#pragma once
// A box's values as the fleet carries them: KEY -> the value as the page
// shows it.

#include <map>
#include <string>

namespace agent {

using KeyValues = std::map<std::string, std::string>;

} // namespace agent
