#pragma once
// The keys of the box's settings, as the commands and the agent name them:
// short, stable and readable ("video.input-source", "picture.brightness").
// Each key is one row of a page: an option with texts, a number with a
// range, or a read-only text.

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace centre::settings {

enum class KeyKind {
    Option, // one of `choices`, by its text or its code
    Number, // a whole number from `minimum` to `maximum`
    Text,   // read-only text
};

// Which page load reads a key; a key's value comes from one load.
enum class KeyGroup {
    Info,         // information page
    VideoOutput,  // video setting page, sub-page 0
    VideoPicture, // video setting page, sub-page 1
    Genlock,
    Audio,
    Picture, // proc amp page
    System,  // setting page
};

struct KeyChoice {
    std::uint8_t code;
    QString text; // the page's text, without its padding
};

struct KeyInfo {
    std::string name;
    KeyKind kind = KeyKind::Text;
    bool writable = false;
    KeyGroup group = KeyGroup::Info;
    QString caption; // what the page calls the row
    // Option: every text the row can show, and which of them `set` takes
    // (`settable` codes; the box's state may narrow them further, see
    // BoxSession::Choices).
    std::vector<KeyChoice> choices;
    std::vector<std::uint8_t> settable;
    // Number: the widest range; the box's state may narrow it.
    int minimum = 0;
    int maximum = 0;
    // What the code of an option is, for the help ("device code", "index").
    QString codeMeaning;
};

// Every key, in the order of the pages (information, video setting, genlock,
// audio, proc amp, setting) and of their rows.
std::span<const KeyInfo> Keys();

// nullptr for an unknown name (names are matched exactly).
const KeyInfo* FindKey(std::string_view name);

// The choice of `key` that `value` names: its text (case and surrounding
// blanks forgiven) or its code in decimal. nullopt when none matches.
std::optional<std::uint8_t> ChoiceByValue(const KeyInfo& key, const QString& value);

// The text of the code's choice; nullopt when the key has no such choice.
std::optional<QString> ChoiceText(const KeyInfo& key, std::uint8_t code);

} // namespace centre::settings
