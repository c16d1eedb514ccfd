/*
 * Filters a sender's text down to a usable operator name, returning it unchanged or empty, never
 * shortened: 64 bytes pass, 65 give nothing.
 */
#include "MqttActor.h"

#include <algorithm>

namespace agent {

std::string ActorName(std::string_view raw) {
    if (raw.empty() || raw.size() > kMaxActorLength) {
        return {};
    }
    // Cast first, because a signed char would make bytes from 0x80 up negative.
    const bool printable = std::all_of(raw.begin(), raw.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    const bool blank = std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' '; });
    return printable && !blank ? std::string(raw) : std::string();
}

} // namespace agent
