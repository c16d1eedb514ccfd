#pragma once
// What the agent needs from the box: the settings layer seen through the
// keys of `tessivar get`/`set`. All calls come from the agent's own thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace agent {

// One key of the command line, described for controllers that build their
// controls from it.
struct KeySpec {
    enum class Kind {
        Choice, // one of `choices`, the page's texts
        Number, // a whole number from `minimum` to `maximum`
        Text,   // read only: a text of the Information page
    };
    std::string key;   // "video.output-format"
    std::string label; // "Output Format", the page's caption for it
    Kind kind = Kind::Choice;
    std::vector<std::string> choices;
    int minimum = 0;
    int maximum = 0;
};

// Key -> the value as the page shows it.
using KeyValues = std::map<std::string, std::string>;

class AgentBox {
public:
    virtual ~AgentBox() = default;

    virtual std::vector<KeySpec> Keys() const = 0;

    // The fields of ReadInfo() that controllers show as read-only texts.
    virtual std::vector<KeySpec> InfoFields() const = 0;

    // One tick of the window's connection poll: true while a model-66 box
    // answers.
    virtual bool CheckPresence() = 0;

    // Every key whose read succeeded.
    virtual KeyValues ReadValues() = 0;

    // The Information page's texts and the box's identification, by field
    // name ("input-format", "input-color", "firmware", ...).
    virtual KeyValues ReadInfo() = 0;

    // Checks `value` for `key` as `tessivar set` does and, when it can be
    // taken, writes it as the page's Apply would. The reason when nothing
    // was written (unknown key, a value the key cannot take: with what it
    // can take).
    virtual std::optional<std::string> SetValue(const std::string& key,
                                                const std::string& value) = 0;

    // The hardware reset. The box goes away while it restarts.
    virtual void Reset() = 0;
};

} // namespace agent
