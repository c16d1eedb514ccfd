#pragma once
// The key catalogue: every setting of the box described once, for the pages'
// fronts without widgets (`tessivar get`/`set`/`keys`, the agent and its
// discovery). A key is one row of a page, named short and stable
// ("video.input-source", "picture.brightness"): an option with texts, a
// number with a range, or a read-only text. Its entry says where the box
// keeps it, what the row shows, and which values a user can reach on the
// page with the box as it is: the row's buttons that can be pressed now
// (none for a hidden row or a disabled button) and the step rules behind
// them, from which KeyReach.h finds what a set can take.

#include "PageRecords.h"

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

// The page a key's row is on.
enum class KeyPage { Info, Video, Genlock, Audio, Picture, System };

struct KeyChoice {
    std::uint8_t code;
    QString text;         // the page's text, without its padding
    // false: the row's buttons never land on it; the page shows it when the
    // box reports it, and Apply then writes it back as held.
    bool settable = true;
};

// Where the box keeps a value: a MORVIBOX property, or the proc amp call.
struct BoxPlace {
    static constexpr int kProcAmp = -1; // TRELDA_GET/SET_..._PROC_AMP
    int property = 0;
    std::uint8_t index = 0;
    std::uint8_t length = 0; // bytes read or written
    std::uint8_t byte = 0;   // the value's byte (the proc amp value's code)
};

// One press of a row's button: changes the records as the page does.
using RowPress = void (*)(PageRecords&);

struct KeyInfo {
    std::string name;
    KeyKind kind = KeyKind::Text;
    bool writable = false;
    KeyPage page = KeyPage::Info;
    KeyGroup group = KeyGroup::Info;
    QString caption; // what the page calls the row
    // Option: every text the row can show (display-only ones marked).
    std::vector<KeyChoice> choices;
    // Number: the widest range; the box's state may narrow the maximum.
    int minimum = 0;
    int maximum = 0;
    // What the code of an option is, for the help ("device code", "index").
    QString codeMeaning;
    // The reads the value comes from, its own first; where Apply writes it.
    std::vector<BoxPlace> reads;
    std::optional<BoxPlace> write;

    // The row's value in the records: an option's code or a number;
    // nullopt when the records hold none for the row.
    std::optional<int> (*value)(const PageRecords&) = nullptr;
    // A text key's text.
    QString (*text)(const PageRecords&) = nullptr;
    // An option row's buttons a user can press with the records as they
    // are; none for a hidden or disabled row.
    std::vector<RowPress> (*presses)(const PageRecords&) = nullptr;
    // A number: the largest value the page takes now, and the number typed
    // or moved into the page.
    int (*maximumNow)(const PageRecords&) = nullptr;
    void (*type)(PageRecords&, int) = nullptr;
    // Why the key takes less now than it can on another box state, as a
    // clause for a refusal ("no delay while free-running: ..."); empty when
    // nothing narrows it. May be null.
    QString (*narrowedBy)(const PageRecords&) = nullptr;

    bool Settable(std::uint8_t code) const;
};

// Every key, in the order of the pages (information, video setting, genlock,
// audio, proc amp, setting) and of their rows.
std::span<const KeyInfo> Keys();

// nullptr for an unknown name (names are matched exactly).
const KeyInfo* FindKey(std::string_view name);

// The read-only key that shows the box's firmware version (its value is the
// firmware record), for what names the box's software, such as discovery's
// device block.
const KeyInfo& FirmwareKey();

// The choice of `key` that `value` names: its text (case and surrounding
// blanks forgiven) or its code in decimal. nullopt when none matches.
std::optional<std::uint8_t> ChoiceByValue(const KeyInfo& key, const QString& value);

// The text of the code's choice; nullopt when the key has no such choice.
std::optional<QString> ChoiceText(const KeyInfo& key, std::uint8_t code);

// "video", "genlock", ... as `keys --json` names a page.
const char* PageName(KeyPage page);

} // namespace centre::settings
