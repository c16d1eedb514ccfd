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

std::optional<Fault> ParseFault(std::string_view text) {
    const auto at = text.find('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view kind = text.substr(0, at);
    std::string_view where = text.substr(at + 1);
    Fault fault;
    if (kind == "short") {
        fault.kind = FaultKind::Short;
    } else if (kind == "checksum") {
        fault.kind = FaultKind::Checksum;
    } else if (kind == "stale") {
        fault.kind = FaultKind::Stale;
    } else if (kind == "silent") {
        fault.kind = FaultKind::Silent;
    } else if (kind == "unplug") {
        fault.kind = FaultKind::Unplug;
    } else {
        return std::nullopt;
    }
    if (where.starts_with("connect:")) {
        fault.phase = FaultPhase::Connect;
        where.remove_prefix(8);
    }
    const auto packet = ParseNumber(where, 10);
    if (!packet || *packet == 0 || *packet > std::numeric_limits<std::uint32_t>::max()) {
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
        const auto bad = [&] {
            return SimSettingsParse{std::nullopt,
                                    "bad simulator setting \"" + std::string(item) + "\""};
        };
        if (key == "fault") {
            const auto fault = ParseFault(value);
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

} // namespace updater::sim
