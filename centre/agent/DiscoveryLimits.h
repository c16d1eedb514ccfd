#pragma once
// The limits discovery gives a number control: those the box allows now,
// as the key catalogue (tolvik/NAME/keys) says them, so that a controller
// offers 0 to 0 for a delay while the box runs free, and the reference's
// lines once it is genlocked; the widest range without a box.

#include "AgentBox.h"

#include <string>
#include <vector>

namespace agent {

// `keys` with each number's minimum and maximum taken from the catalogue's
// "allowed_min" and "allowed_max" in `keysJson` (the JSON array that
// AgentBox::KeysJson gives) where it has them.
std::vector<KeyDescription> WithLimitsNow(std::vector<KeyDescription> keys,
                                          const std::string& keysJson);

} // namespace agent
