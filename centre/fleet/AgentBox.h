#pragma once
// The box as the agent and its fronts see it: the settings layer seen
// through the keys of `tessivar get`/`set`. Its keys are the key
// catalogue's own records (SettingKeys.h), and what it allows now is the
// settings layer's record too (KeyAllowed.h): the settings layer is below
// every network room, and who includes this header (the agent, Ember+)
// links it. All calls come from the agent's own thread. Sets go through the
// door (Door.h), which checks them here.

#include "Door.h"
#include "KeyAllowed.h"
#include "KeyValues.h"
#include "SettingKeys.h"

#include <QJsonObject>

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace agent {

// What a set of one or more keys did.
struct SetOutcome {
    bool written = false; // something was written to the box
    // Each key the box's state or the catalogue refused (nothing written),
    // with the door's reason (Invalid, ReadOnly, NotAllowed).
    std::vector<KeyOutcome> refused;
    // The box failed: a read the pages need (nothing written) or a write
    // it refused (the others went out).
    std::string boxError;
};

class AgentBox {
public:
    virtual ~AgentBox() = default;

    // The keys the box has, in the catalogue's order: the catalogue's
    // records (every key of it for the box on this machine).
    virtual std::span<const centre::settings::KeyInfo* const> Keys() const = 0;

    // One tick of the window's connection poll, and a reading of every key
    // while the box stays: true while a model-66 box answers.
    virtual bool Poll() = 0;

    // The reading of the last tick: every key whose read succeeded.
    virtual KeyValues Values() const = 0;

    // Every key again, now (after a set).
    virtual KeyValues ReadValues() = 0;

    // The box's identification and the information page's values, as
    // `tessivar info --json` prints them (InfoFields.h); empty without a box.
    virtual QJsonObject Info() = 0;

    // What the box allows of each key now, as of the last reading; empty
    // without a box.
    virtual std::vector<centre::settings::KeyAllowed> Allowed() const = 0;

    // The checks that need no box (KEY known, writable, given once; a value
    // the key can ever take): each key refused, with its reason.
    virtual std::vector<KeyOutcome>
    CheckValues(const std::vector<std::pair<std::string, std::string>>& values) const = 0;

    // Checks every value as `tessivar set` does and, when all can be taken,
    // writes them as the pages' Apply would. Nothing is written when a key
    // is unknown or cannot take its value (each refusal says what it takes).
    virtual SetOutcome
    SetValues(const std::vector<std::pair<std::string, std::string>>& values) = 0;

    // The hardware reset. The box goes away while it restarts.
    virtual void Reset() = 0;
};

} // namespace agent
