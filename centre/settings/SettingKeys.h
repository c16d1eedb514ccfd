#pragma once
// The key catalogue: every setting of the box described once, for the pages'
// fronts without widgets (`tessivar get`/`set`/`keys`, the agent and its
// discovery). A key is one row of a page, named short and stable
// ("video.input-source", "picture.brightness"): an option with texts, a
// number with a range, or a read-only text. Its entry says which of the
// box's reads its value comes from, what the row shows, and which values a
// user can reach on the page with the box as it is: the row's buttons that
// can be pressed now (none for a hidden row or a disabled button) and the
// step rules behind them, from which KeyReach.h finds what a set can take.
// The bytes of each read and write are the pages' loads and Apply
// (VideoSettings, GenlockSettings, ...) over BoxProtocol.h: the catalogue
// reaches the box only through them, so it keeps no second layout.

#include "PageRecords.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace centre::settings {

// The keys other code reads by name: the information page's texts (the
// box's info carries the same, InfoFields.h) and the output format.
inline constexpr std::string_view kKeyInputFormat = "info.input-format";
inline constexpr std::string_view kKeyInputColor = "info.input-color";
inline constexpr std::string_view kKeyFirmware = "info.firmware";
inline constexpr std::string_view kKeyOutputFormat = "video.output-format";

enum class KeyKind {
    Option, // one of `choices`, by its text or its code
    Number, // a whole number from `minimum` to `maximum`
    Text,   // read-only text
};

// The page a key's row is on.
enum class KeyPage { Info, Video, Genlock, Audio, Picture, System };

struct KeyChoice {
    std::uint8_t code;
    QString text; // the page's text, without its padding
    // false: the row's buttons never land on it; the page shows it when the
    // box reports it, and Apply then writes it back as held. A key that is
    // not writable takes none of its choices (KeyInfo::Settable).
    bool settable = true;
};

// One press of a row's button: changes the records as the page does.
using RowPress = void (*)(PageRecords&);

// A key's entry, written as one row of the catalogue's table.
struct KeyInfo {
    std::string name;
    KeyPage page = KeyPage::Info;
    KeyGroup group = KeyGroup::Info;
    QString caption; // what the page calls the row
    KeyKind kind = KeyKind::Text;
    // false for a text, and for a row the page shows but never lets the user
    // change (a hidden button or a hidden row): Apply writes its value back
    // as read.
    bool writable = false;
    // The reads the value comes from, its own first, as BoxAccess names a
    // read that did not answer: a property id, or BoxAccess::kProcAmpSource.
    std::vector<int> reads;
    // Option: every text the row can show (display-only ones marked).
    std::vector<KeyChoice> choices{};
    // What the code of an option is, for the help ("device code", "table
    // number"); empty for a plain code.
    QString codeMeaning{};
    // Number: the widest range; the box's state may narrow the maximum.
    int minimum = 0;
    int maximum = 0;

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

// The same keys, each by its entry's address: for code that hands on a
// choice of keys (the agent's box names the keys its fronts show).
std::span<const KeyInfo* const> EveryKey();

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
