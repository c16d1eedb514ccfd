#pragma once
// What the agent needs from the box: the settings layer seen through the
// keys of `tessivar get`/`set`. All calls come from the agent's own thread.

#include <QJsonObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace agent {

// One key of the command line, described for controllers that build their
// controls from it.
struct KeyDescription {
    enum class Kind {
        Choice, // one of `choices`, the page's texts
        Number, // a whole number from `minimum` to `maximum`
        Text,   // a text the page shows
    };
    std::string key;   // "video.output-format"
    std::string label; // "Output Format", the page's caption for the row
    Kind kind = Kind::Text;
    bool writable = false;
    std::vector<std::string> choices; // what a set may name
    int minimum = 0;
    int maximum = 0;
};

// Key -> the value as the page shows it.
using KeyValues = std::map<std::string, std::string>;

// What a set did.
struct SetOutcome {
    bool written = false; // something was written to the box
    std::string problem;  // empty when all went as asked
};

class AgentBox {
public:
    virtual ~AgentBox() = default;

    virtual std::vector<KeyDescription> Keys() const = 0;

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

    // Checks `value` for `key` as `tessivar set` does and, when it can be
    // taken, writes it as the page's Apply would. Nothing is written when
    // the key is unknown or cannot take the value (the problem then says
    // what it takes).
    virtual SetOutcome SetValue(const std::string& key, const std::string& value) = 0;

    // The hardware reset. The box goes away while it restarts.
    virtual void Reset() = 0;
};

} // namespace agent
