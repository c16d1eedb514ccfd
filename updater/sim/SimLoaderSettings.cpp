#include "SimLoaderSettings.h"

#include <charconv>
#include <limits>

namespace updater::sim {

namespace {

constexpr std::uint32_t kMostFlashKb = 1024;
constexpr std::uint32_t kMostMilliseconds = 600000;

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

const char* const kFaultNames[] = {"short", "checksum", "stale", "silent", "unplug"};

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
    if (where.starts_with("connect:")) {
        fault.phase = FaultPhase::Connect;
        where.remove_prefix(8);
    }
    const auto packet = ParseNumber(where, 10);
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

} // namespace

SimSettingsParse ParseSimLoaderSettings(std::string_view text) {
    SimLoaderSettings settings;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (item.empty()) {
            continue;
        }
        const auto equals = item.find('=');
        const std::string_view key = item.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
        std::string why;
        const auto bad = [&] {
            return SimSettingsParse{std::nullopt, "bad simulator setting \"" + std::string(item) +
                                                      "\"" + (why.empty() ? "" : ": " + why)};
        };
        if (key == "fault") {
            const auto fault = ParseFault(value, why);
            if (!fault) {
                return bad();
            }
            settings.faults.push_back(*fault);
            continue;
        }
        const bool hex = key == "device-id" || key == "config0" || key == "config1";
        const auto number = ParseNumber(value, hex ? 16 : 10);
        if (!number) {
            return bad();
        }
        if (key == "latency-ms" && *number <= kMostMilliseconds) {
            settings.latency = std::chrono::milliseconds(*number);
        } else if (key == "erase-ms" && *number <= kMostMilliseconds) {
            settings.erase = std::chrono::milliseconds(*number);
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
            return bad();
        }
    }
    return {settings, {}};
}

std::string FaultText(const Fault& fault) {
    return std::string(kFaultNames[static_cast<std::size_t>(fault.kind)]) + "@" +
           (fault.phase == FaultPhase::Connect ? "connect:" : "") + std::to_string(fault.packet);
}

} // namespace updater::sim
