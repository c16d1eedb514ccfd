/*
 * Turns the text of simulator settings into one SimLoaderSettings per loader, and a fault back
 * into its text. ParseSimLoaders cuts the text into items and takes out the count, which must be
 * known before the list of loaders can be sized. It then applies the items to the loaders, those
 * for every loader ahead of those for a single one. The first bad item ends the parse with a
 * message that quotes it, and no partly filled list is returned. ParseSimLoaderSettings goes
 * through the same path and insists on exactly one loader.
 */
#include "SimLoaderSettings.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace updater::sim {

namespace {

constexpr std::uint32_t kMostFlashKb = 1024;
// Ten minutes. It bounds times given in the text, not those set directly in a SimLoaderSettings.
constexpr std::uint32_t kMostMilliseconds = 600000;
// The error messages in ParseSimLoaders spell this limit out as 64, so they must change with it.
constexpr std::uint64_t kMostLoaders = 64;

// Accepts the text only if all of it is a number that fits 64 bits; signs, blanks and trailing
// characters are refused. A 0x prefix switches base 10 to 16, so "0x2D" gives 45, while "2D" in
// base 10 stops at the D and gives nothing.
std::optional<std::uint64_t> ParseNumber(std::string_view text, int base) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
    } else if (base == 10 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Must stay in the order of FaultKind: ParseFaultKind casts the index to the kind, and FaultText
// indexes with the kind. "unplug" at index 4 is FaultKind::Unplug.
const char* const kFaultNames[] = {"short", "checksum", "stale", "silent", "unplug", "replug"};

std::optional<FaultKind> ParseFaultKind(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kFaultNames); ++i) {
        if (name == kFaultNames[i]) {
            return static_cast<FaultKind>(i);
        }
    }
    return std::nullopt;
}

// A fault, or why the text is none. Requests are numbered 1, 3, 5, ... and
// their replies 2, 4, 6, ...: a fault aimed at an even number would never
// fire.
std::optional<Fault> ParseFault(std::string_view text, std::string& why) {
    // Most refusals leave `why` empty, and the error then only quotes the item; an even packet
    // number is the one case explained.
    const auto at = text.find('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto kind = ParseFaultKind(text.substr(0, at));
    if (!kind) {
        return std::nullopt;
    }
    std::string_view where = text.substr(at + 1);
    Fault fault;
    fault.kind = *kind;
    // The phase stays Update without this prefix. "unplug@connect:3" leaves "connect:3" here, then
    // phase Connect and packet 3.
    if (where.starts_with("connect:")) {
        fault.phase = FaultPhase::Connect;
        where.remove_prefix(8);
    }
    const auto packet = ParseNumber(where, 10);
    // The upper bound keeps the cast to 32 bits below from cutting off digits.
    if (!packet || *packet == 0 || *packet > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    if (*packet % 2 == 0) {
        why = "requests carry odd packet numbers (1, 3, 5, ...), replies the even ones";
        return std::nullopt;
    }
    fault.packet = static_cast<std::uint32_t>(*packet);
    return fault;
}

// Applies one KEY=VALUE to `settings`; false when it is not a valid one.
bool Apply(SimLoaderSettings& settings, std::string_view key, std::string_view value,
           std::string& why) {
    // Faults add up, as do the plug times below; for the other keys a later value replaces an
    // earlier one.
    if (key == "fault") {
        const auto fault = ParseFault(value, why);
        if (fault) {
            settings.faults.push_back(*fault);
        }
        return fault.has_value();
    }
    if (key == "flash-file") {
        settings.flashFile = value;
        // An empty value is refused because an empty path in the settings means that no file is
        // kept; likewise an empty serial means the default one.
        return !value.empty();
    }
    if (key == "serial") {
        settings.serial = value;
        return !value.empty();
    }
    // These keys are read as hex with or without 0x, so config1=10 means 16. The others are
    // decimal unless 0x is given, as in version=0x2D.
    const bool hex = key == "device-id" || key == "config0" || key == "config1";
    const auto number = ParseNumber(value, hex ? 16 : 10);
    if (!number) {
        return false;
    }
    // Too long a time matches none of the time branches and so ends in the final else, like an
    // unknown key or a number out of range.
    const bool time = *number <= kMostMilliseconds;
    if (key == "latency-ms" && time) {
        settings.latency = std::chrono::milliseconds(*number);
    } else if (key == "erase-ms" && time) {
        settings.erase = std::chrono::milliseconds(*number);
    } else if (key == "replug-ms" && time) {
        settings.replugAfter = std::chrono::milliseconds(*number);
    } else if ((key == "arrive-ms" || key == "leave-ms") && time) {
        settings.plugTimes.push_back({std::chrono::milliseconds(*number), key == "arrive-ms"});
    } else if (key == "version" && *number <= 0xFF) {
        settings.version = static_cast<std::uint8_t>(*number);
    } else if (key == "device-id" && *number <= 0xFFFFFFFF) {
        settings.deviceId = static_cast<std::uint32_t>(*number);
    } else if (key == "config0" && *number <= 0xFFFFFFFF) {
        settings.config0 = static_cast<std::uint32_t>(*number);
    } else if (key == "config1" && *number <= 0xFFFFFFFF) {
        settings.config1 = static_cast<std::uint32_t>(*number);
    } else if (key == "flash-kb" && *number >= 1 && *number <= kMostFlashKb) {
        settings.flashKb = static_cast<std::uint32_t>(*number);
    } else {
        return false;
    }
    return true;
}

// One KEY=VALUE piece, split but not yet checked. Its views point into the text given to
// ParseSimLoaders, so items must not outlive that call.
struct Item {
    std::string_view text;  // as given, for the error
    std::size_t loader = 0; // 1-based; 0 for every loader
    std::string_view key;
    std::string_view value;
};

// Fails only on a bad loader number; a missing value stays empty and is refused later. The colon
// is looked for only before the first equals sign, so "2:fault=unplug@connect:3" gives loader 2,
// key "fault" and value "unplug@connect:3".
std::optional<Item> SplitItem(std::string_view text) {
    Item item{text, 0, {}, {}};
    const auto equals = text.find('=');
    const std::string_view head = text.substr(0, equals);
    item.value = equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
    item.key = head;
    const auto colon = head.find(':');
    if (colon != std::string_view::npos) {
        const auto loader = ParseNumber(head.substr(0, colon), 10);
        if (!loader || *loader == 0 || *loader > kMostLoaders) {
            return std::nullopt;
        }
        item.loader = static_cast<std::size_t>(*loader);
        item.key = head.substr(colon + 1);
    }
    return item;
}

// Gives, for example, bad simulator setting "flash-kb=0"; a reason, if there is one, follows after
// a colon.
std::string Bad(std::string_view item, const std::string& why = {}) {
    return "bad simulator setting \"" + std::string(item) + "\"" + (why.empty() ? "" : ": " + why);
}

} // namespace

// Without plug times the loader is present. With arrive-ms=500 and leave-ms=300 the earliest
// change is the leaving, so it is present too and goes at 300. Of two changes at the same time,
// the one given first decides.
bool SimLoaderSettings::PluggedInAtStart() const {
    const auto first =
        std::min_element(plugTimes.begin(), plugTimes.end(),
                         [](const PlugTime& a, const PlugTime& b) { return a.at < b.at; });
    return first == plugTimes.end() || !first->in;
}

SimLoadersParse ParseSimLoaders(std::string_view text) {
    std::vector<Item> items;
    std::size_t count = 1;
    // Empty pieces are skipped, so doubled or trailing commas do no harm. A value cannot contain a
    // comma, as the text is cut there first.
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (piece.empty()) {
            continue;
        }
        const auto item = SplitItem(piece);
        if (!item) {
            return {std::nullopt, Bad(piece, "the loader number runs from 1 to 64")};
        }
        // Taken out here and not kept as an item, so it may stand anywhere in the text; the last
        // one given counts. A loader number in front of it is refused.
        if (item->key == "count") {
            const auto number = ParseNumber(item->value, 10);
            if (item->loader != 0 || !number || *number > kMostLoaders) {
                return {std::nullopt, Bad(piece, "count runs from 0 to 64")};
            }
            count = static_cast<std::size_t>(*number);
            continue;
        }
        items.push_back(*item);
    }
    // Settings for every loader first, then each loader's own, so that the
    // order of the text does not matter.
    std::vector<SimLoaderSettings> loaders(count);
    // Stable, so that within each group the later of two equal keys still wins. From
    // "2:erase-ms=200,erase-ms=900" every loader first gets 900, then loader 2 gets 200.
    std::stable_partition(items.begin(), items.end(),
                          [](const Item& item) { return item.loader == 0; });
    for (const Item& item : items) {
        if (item.loader > count) {
            return {std::nullopt, Bad(item.text, "there are only " + std::to_string(count) +
                                                     " simulated loaders")};
        }
        std::string why;
        // Turns the 1-based number into a half-open index range: loader 2 covers index 1 alone,
        // and 0 covers all from 0 to count.
        const std::size_t first = item.loader == 0 ? 0 : item.loader - 1;
        const std::size_t end = item.loader == 0 ? count : item.loader;
        for (std::size_t k = first; k < end; ++k) {
            if (!Apply(loaders[k], item.key, item.value, why)) {
                return {std::nullopt, Bad(item.text, why)};
            }
        }
        // Settings for every loader are checked also when there is none.
        SimLoaderSettings scratch;
        // With a count of 0 only items for every loader get this far, since a numbered one was
        // refused above.
        if (count == 0 && !Apply(scratch, item.key, item.value, why)) {
            return {std::nullopt, Bad(item.text, why)};
        }
    }
    return {std::move(loaders), {}};
}

// Refuses count=0 as well as counts above 1, so front() below always has an element.
SimSettingsParse ParseSimLoaderSettings(std::string_view text) {
    auto parsed = ParseSimLoaders(text);
    if (!parsed.loaders) {
        return {std::nullopt, parsed.error};
    }
    if (parsed.loaders->size() != 1) {
        return {std::nullopt, "bad simulator setting: one loader here, not " +
                                  std::to_string(parsed.loaders->size())};
    }
    return {std::move(parsed.loaders->front()), {}};
}

// The reverse of ParseFault: kind Unplug with packet 7 in the Update phase gives "unplug@7", which
// parses back to the same fault.
std::string FaultText(const Fault& fault) {
    return std::string(kFaultNames[static_cast<std::size_t>(fault.kind)]) + "@" +
           (fault.phase == FaultPhase::Connect ? "connect:" : "") + std::to_string(fault.packet);
}

} // namespace updater::sim
