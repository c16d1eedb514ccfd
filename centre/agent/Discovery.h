#pragma once
// Discovery messages for controllers that build their controls from MQTT
// (the "homeassistant/<component>/<node>/<object>/config" convention): one
// retained JSON document per control, so a box appears with no
// configuration. A key that takes a choice becomes a select, one that takes
// a number a number (with the limits the keys given carry:
// DiscoveryLimits.h), a read-only key (the Information texts) a sensor, and
// the hardware reset a button. Every control is available while
// tolvik/NAME/status says "online" and belongs to one device, the box
// behind NAME. Each names the entity id it starts with ("select.tolvik_
// NAME_audio_mute", default_entity_id) and its origin: this program, its
// version and where to find help.

#include "AgentBox.h"
#include "AgentTopics.h"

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
// `firmware`: the box's firmware text for the device block; empty leaves it out.
std::vector<DiscoveryMessage> DiscoveryMessages(const AgentTopics& topics,
                                                const std::vector<KeyDescription>& keys,
                                                const std::string& firmware);

} // namespace agent
