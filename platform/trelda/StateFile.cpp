/*
 * Translates between the box in memory and the sections of its state file. Reading starts from a
 * default BoxModel and lays the file's valid entries over it; an entry that does not parse is
 * skipped without a message, so one bad line does not spoil the rest. Writing goes through
 * EntriesOf, which turns a box into key and value text for each section. StoreState puts all of
 * that into a document, while StoreChanges compares two such listings and puts in just the
 * differences.
 */
#include "StateFile.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trelda_sim {

namespace {

constexpr std::string_view kBoxSection = "box";
constexpr std::string_view kProcAmpSection = "procamp";
constexpr std::string_view kPropertySection = "property";
constexpr std::string_view kRegisterSection = "register";
constexpr std::string_view kBoxPropertySection = "boxproperty";
// This section is only read: StateEntries has no list for it, so storing a box leaves the armed
// failures in the document alone.
constexpr std::string_view kFailSection = "fail";
// Must stay in lower case, because StartsWithNoCase folds the text but not the prefix.
constexpr std::string_view kFailRegisterPrefix = "reg.";
// The SDK calls pass a record's length in one byte, so 255 is the most they can carry.
constexpr std::size_t kMaxRecordLength = 255;

// Parses into 64 bits first and then checks the range of T, so a number too large is refused, not
// cut down: "300" read as a byte gives nullopt, not 44. The whole text must be digits; a sign, a
// blank or a tail as in "12x" is refused as well.
template <typename T> std::optional<T> ParseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() ||
        value > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The cast matters: std::tolower is undefined for a negative char, which a non-ASCII key
        // could contain.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// "ID.INDEX" with both parts decimal bytes.
std::optional<PropertyKey> ParsePropertyKey(std::string_view text) {
    // Splits at the first dot and leaves the rest to ParseDecimal: "254.0" becomes {254, 0}, while
    // "1.2.3" fails because "2.3" is not a number.
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const auto id = ParseDecimal<std::uint8_t>(text.substr(0, dot));
    const auto index = ParseDecimal<std::uint8_t>(text.substr(dot + 1));
    if (!id || !index) {
        return std::nullopt;
    }
    return PropertyKey{*id, *index};
}

// Hex bytes separated by blanks; nullopt when any of them is not one or two
// hex digits or there are more than a record holds.
std::optional<PropertyRecord> ParseHexBytes(std::string_view text) {
    PropertyRecord bytes;
    std::size_t pos = 0;
    while (true) {
        pos = text.find_first_not_of(" \t", pos);
        // Empty or blank text ends here at once and gives an empty record, which is a valid value
        // and not an error.
        if (pos == std::string_view::npos) {
            return bytes;
        }
        std::size_t end = text.find_first_of(" \t", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view token = text.substr(pos, end - pos);
        unsigned value = 0;
        const auto [last, error] =
            std::from_chars(token.data(), token.data() + token.size(), value, 16);
        // "0A ff 7" gives 10, 255 and 7. "100" is refused for its three digits even though it
        // parses, "0x" because parsing stops at the x, and a 256th byte because the record is
        // already full.
        if (token.size() > 2 || error != std::errc{} || last != token.data() + token.size() ||
            bytes.size() == kMaxRecordLength) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        pos = end;
    }
}

// Writes what ParseHexBytes reads back: the bytes 10 and 255 become "0A FF", with no blank at
// either end.
std::string HexBytes(const PropertyRecord& bytes) {
    std::string text;
    char pair[3];
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(byte));
        text += pair;
    }
    return text;
}

// The keys of one section by folded name, read in one pass.
class SectionValues {
public:
    // emplace does not overwrite, so when two names fold to the same key the first one counts.
    SectionValues(const profile::ProfileDocument& document, std::string_view section) {
        for (auto& [name, value] : document.Entries(section)) {
            m_values.emplace(profile::FoldedName(name), std::move(value));
        }
    }
    // The key must be given in its folded form. A missing key, or a value that does not fit the
    // type of `target`, leaves `target` as it was, which is how the defaults survive an incomplete
    // file.
    template <typename T> void ReadNumber(std::string_view key, T& target) const {
        const auto it = m_values.find(std::string(key));
        if (it == m_values.end()) {
            return;
        }
        if (const auto value = ParseDecimal<T>(it->second)) {
            target = *value;
        }
    }

private:
    std::unordered_map<std::string, std::string> m_values;
};

void ReadBoxSection(const profile::ProfileDocument& document, BoxModel& box) {
    const SectionValues values(document, kBoxSection);
    // Read through a byte because a bool would accept only 0 and 1: here "2" also means attached,
    // while "256" does not fit and keeps the default.
    std::uint8_t attached = box.attached ? 1 : 0;
    values.ReadNumber("attached", attached);
    box.attached = attached != 0;
    values.ReadNumber("model", box.identity.model);
    values.ReadNumber("edition", box.identity.edition);
    values.ReadNumber("variant", box.identity.variant);
    values.ReadNumber("dip1", box.identity.dip1);
    values.ReadNumber("dip2", box.identity.dip2);
}

void ReadProcAmpSection(const profile::ProfileDocument& document, BoxModel& box) {
    const SectionValues values(document, kProcAmpSection);
    values.ReadNumber("brightness", box.procAmp.brightness);
    values.ReadNumber("contrast", box.procAmp.contrast);
    values.ReadNumber("hue", box.procAmp.hue);
    values.ReadNumber("saturation", box.procAmp.saturation);
    values.ReadNumber("sharpness", box.procAmp.sharpness);
}

void ReadPropertySection(const profile::ProfileDocument& document, BoxModel& box) {
    for (const auto& [name, text] : document.Entries(kPropertySection)) {
        const auto key = ParsePropertyKey(name);
        const auto bytes = ParseHexBytes(text);
        // Property 1 carries commands and stores nothing.
        if (key && bytes && key->first != kCommandId) {
            box.SetStoredProperty(*key, *bytes);
        }
    }
}

void ReadRegisterSection(const profile::ProfileDocument& document, BoxModel& box) {
    for (const auto& [name, text] : document.Entries(kRegisterSection)) {
        const auto reg = ParseDecimal<std::uint16_t>(name);
        const auto value = ParseDecimal<std::uint16_t>(text);
        if (reg && value) {
            // The result is ignored, so an entry for a register the box refuses is dropped like
            // one that does not parse.
            box.SetRegister(*reg, *value);
        }
    }
}

void ReadBoxPropertySection(const profile::ProfileDocument& document, BoxModel& box) {
    for (const auto& [name, text] : document.Entries(kBoxPropertySection)) {
        const auto code = ParseDecimal<std::uint32_t>(name);
        const auto value = ParseDecimal<std::uint32_t>(text);
        if (code && value) {
            box.SetBoxProperty(*code, *value);
        }
    }
}

FailureSet ReadFailSection(const profile::ProfileDocument& document) {
    FailureSet failures;
    for (const auto& [name, text] : document.Entries(kFailSection)) {
        // Only the exact text "1" arms a failure; "0", "01" or "true" leave it off.
        if (text != "1") {
            continue;
        }
        const std::string_view key = name;
        // "reg.42" arms register 42 and "12.3" arms property {12, 3}. A key with the prefix but a
        // bad number is dropped and not tried as a property.
        if (StartsWithNoCase(key, kFailRegisterPrefix)) {
            if (const auto reg =
                    ParseDecimal<std::uint16_t>(key.substr(kFailRegisterPrefix.size()))) {
                failures.registers.insert(*reg);
            }
        } else if (const auto property = ParsePropertyKey(key)) {
            failures.properties.insert(*property);
        }
    }
    return failures;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// The box as the keys of each section it is stored in.
struct StateEntries {
    Entries box;
    Entries procAmp;
    Entries properties;
    Entries registers;
    Entries boxProperties;
};

StateEntries EntriesOf(const BoxModel& box) {
    StateEntries entries;
    const auto number = [](Entries& section, std::string key, unsigned value) {
        section.emplace_back(std::move(key), std::to_string(value));
    };
    number(entries.box, "attached", box.attached ? 1 : 0);
    number(entries.box, "model", box.identity.model);
    number(entries.box, "edition", box.identity.edition);
    number(entries.box, "variant", box.identity.variant);
    number(entries.box, "dip1", box.identity.dip1);
    number(entries.box, "dip2", box.identity.dip2);
    number(entries.procAmp, "brightness", box.procAmp.brightness);
    number(entries.procAmp, "contrast", box.procAmp.contrast);
    number(entries.procAmp, "hue", box.procAmp.hue);
    number(entries.procAmp, "saturation", box.procAmp.saturation);
    number(entries.procAmp, "sharpness", box.procAmp.sharpness);
    for (const auto& [key, record] : box.Properties()) {
        std::string name = std::to_string(key.first);
        name += '.';
        name += std::to_string(key.second);
        entries.properties.emplace_back(std::move(name), HexBytes(record));
    }
    // Registers are listed slot by slot, so each slot gets a key even if nobody ever set it;
    // properties and box properties are listed only as far as the box holds them.
    for (std::size_t slot = 0; slot < kRegisterCount; ++slot) {
        const std::uint16_t reg = RegisterAtSlot(slot);
        number(entries.registers, std::to_string(reg), box.Register(reg).value_or(0));
    }
    for (const auto& [code, value] : box.BoxProperties()) {
        number(entries.boxProperties, std::to_string(code), value);
    }
    return entries;
}

// The entries of `now` that `before` does not hold with the same value.
Entries Changed(const Entries& before, const Entries& now) {
    // The views point into `before`, which has to stay unchanged while this map is in use.
    std::unordered_map<std::string_view, std::string_view> old;
    for (const auto& [key, value] : before) {
        old.emplace(key, value);
    }
    Entries changed;
    for (const auto& entry : now) {
        const auto it = old.find(entry.first);
        // With hue 10 and saturation 20 before, and hue 10 and saturation 25 now, only saturation
        // is returned. A key that `now` lacks is not reported, so a removal never reaches the file
        // this way.
        if (it == old.end() || it->second != entry.second) {
            changed.push_back(entry);
        }
    }
    return changed;
}

} // namespace

BoxModel BoxFromState(const profile::ProfileDocument& document, FailureSet& failures) {
    // Starts from a fresh box, not the current one, so a key deleted from the file goes back to
    // its default at the next load.
    BoxModel box;
    ReadPropertySection(document, box);
    // The identity keys win over a property 254 record in the file.
    ReadBoxSection(document, box);
    ReadProcAmpSection(document, box);
    ReadRegisterSection(document, box);
    ReadBoxPropertySection(document, box);
    // Replaces the whole set, so a failure whose key was taken out of the file is no longer armed.
    failures = ReadFailSection(document);
    return box;
}

void StoreState(const BoxModel& box, bool withBoxSection, profile::ProfileDocument& document) {
    const StateEntries entries = EntriesOf(box);
    if (withBoxSection) {
        document.SetValues(kBoxSection, entries.box);
    }
    document.SetValues(kProcAmpSection, entries.procAmp);
    document.SetValues(kPropertySection, entries.properties);
    document.SetValues(kRegisterSection, entries.registers);
    document.SetValues(kBoxPropertySection, entries.boxProperties);
}

void StoreChanges(const BoxModel& known, const BoxModel& box, profile::ProfileDocument& document) {
    const StateEntries before = EntriesOf(known);
    const StateEntries now = EntriesOf(box);
    // A value that is the same in `known` and `box` is not written, so an edit made to that key in
    // the file meanwhile survives. The `box` lists are not compared: the plug and the identity are
    // stored only by StoreState.
    const auto store = [&](std::string_view section, const Entries& old, const Entries& current) {
        const Entries changed = Changed(old, current);
        if (!changed.empty()) {
            document.SetValues(section, changed);
        }
    };
    store(kProcAmpSection, before.procAmp, now.procAmp);
    store(kPropertySection, before.properties, now.properties);
    store(kRegisterSection, before.registers, now.registers);
    store(kBoxPropertySection, before.boxProperties, now.boxProperties);
}

// StateBinding::Bind saves this document when the bound file does not exist, so it holds the [box]
// section too.
profile::ProfileDocument NewStateDocument(const BoxModel& box) {
    profile::ProfileDocument document;
    document.Parse(kStateFileComment);
    StoreState(box, true, document);
    return document;
}

} // namespace trelda_sim
