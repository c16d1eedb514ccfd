#pragma once
// Discovery messages for controllers that build their controls from MQTT
// (the "homeassistant/<component>/<node>/<object>/config" convention): one
// retained JSON document per control, so a box appears with no
// configuration. A key that takes a choice becomes a select offering every
// text the row may show, one that takes a number a number with the limits
// the box allows now (so that a controller offers 0 to 0 for a delay while
// the box runs free, and the reference's lines once it is genlocked; the
// widest range without a box), a read-only key (the Information texts) a
// sensor, and the hardware reset a button. Every control is available while
// tolvik/NAME/status says "online" and belongs to one device, the box
// behind NAME. Each names the entity id it starts with ("select.tolvik_
// NAME_audio_mute", default_entity_id) and its origin: this program, its
// version and where to find help.

#include "AgentTopics.h"
#include "KeyAllowed.h"
#include "SettingKeys.h"

#include <span>
#include <string>
#include <vector>

namespace agent {

inline constexpr const char* kDiscoveryPrefix = "homeassistant";

struct DiscoveryMessage {
    std::string topic;
    std::string payload; // compact JSON; empty clears a retained one
};

// The topic of a control is homeassistant/COMPONENT/tolvik_NAME/OBJECT/config,
// NAME with '.' as '_' (a controller takes letters, digits, '_' and '-'
// there); ids write '-' as '_' too. For a NAME with '-' the list starts with
// empty messages that clear the topics earlier versions used (NAME written
// as in the ids); they are retained like the rest.
// `keys`: the box's keys (AgentBox::Keys); `allowed`: what the box allows
// of them now (AgentBox::Allowed), empty without a box. `firmware`: the
// box's firmware text for the device block; empty leaves it out.
std::vector<DiscoveryMessage>
DiscoveryMessages(const AgentTopics& topics, std::span<const centre::settings::KeyInfo* const> keys,
                  const std::vector<centre::settings::KeyAllowed>& allowed,
                  const std::string& firmware);

} // namespace agent
