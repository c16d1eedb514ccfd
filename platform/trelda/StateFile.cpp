#include "StateFile.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace trelda_sim {

namespace {

constexpr std::string_view kBoxSection = "box";
constexpr std::string_view kProcAmpSection = "procamp";
constexpr std::string_view kPropertySection = "property";
constexpr std::string_view kRegisterSection = "register";
constexpr std::string_view kBoxPropertySection = "boxproperty";
constexpr std::string_view kFailSection = "fail";
constexpr std::string_view kFailRegisterPrefix = "reg.";
constexpr std::size_t kMaxRecordLength = 255;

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
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// "ID.INDEX" with both parts decimal bytes.
std::optional<PropertyKey> ParsePropertyKey(std::string_view text) {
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
        if (token.size() > 2 || error != std::errc{} || last != token.data() + token.size() ||
            bytes.size() == kMaxRecordLength) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        pos = end;
    }
}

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

template <typename T>
void ReadNumber(const profile::ProfileDocument& document, std::string_view section,
                std::string_view key, T& target) {
    if (const auto text = document.Value(section, key)) {
        if (const auto value = ParseDecimal<T>(*text)) {
            target = *value;
        }
    }
}

void ReadBoxSection(const profile::ProfileDocument& document, BoxModel& box) {
    std::uint8_t attached = box.attached ? 1 : 0;
    ReadNumber(document, kBoxSection, "attached", attached);
    box.attached = attached != 0;
    ReadNumber(document, kBoxSection, "model", box.identity.model);
    ReadNumber(document, kBoxSection, "edition", box.identity.edition);
    ReadNumber(document, kBoxSection, "variant", box.identity.variant);
    ReadNumber(document, kBoxSection, "dip1", box.identity.dip1);
    ReadNumber(document, kBoxSection, "dip2", box.identity.dip2);
}

void ReadProcAmpSection(const profile::ProfileDocument& document, BoxModel& box) {
    ReadNumber(document, kProcAmpSection, "brightness", box.procAmp.brightness);
    ReadNumber(document, kProcAmpSection, "contrast", box.procAmp.contrast);
    ReadNumber(document, kProcAmpSection, "hue", box.procAmp.hue);
    ReadNumber(document, kProcAmpSection, "saturation", box.procAmp.saturation);
    ReadNumber(document, kProcAmpSection, "sharpness", box.procAmp.sharpness);
}

void ReadPropertySection(const profile::ProfileDocument& document, BoxModel& box) {
    for (const std::string& name : document.KeyNames(kPropertySection)) {
        const auto key = ParsePropertyKey(name);
        const auto bytes = ParseHexBytes(document.Value(kPropertySection, name).value_or(""));
        // Property 1 carries commands and stores nothing.
        if (key && bytes && key->first != kCommandId) {
            box.SetStoredProperty(*key, *bytes);
        }
    }
}

void ReadRegisterSection(const profile::ProfileDocument& document, BoxModel& box) {
    for (const std::string& name : document.KeyNames(kRegisterSection)) {
        const auto reg = ParseDecimal<std::uint16_t>(name);
        const auto value =
            ParseDecimal<std::uint16_t>(document.Value(kRegisterSection, name).value_or(""));
        if (reg && value) {
            box.SetRegister(*reg, *value);
        }
    }
}

void ReadBoxPropertySection(const profile::ProfileDocument& document, BoxModel& box) {
    for (const std::string& name : document.KeyNames(kBoxPropertySection)) {
        const auto code = ParseDecimal<std::uint32_t>(name);
        const auto value =
            ParseDecimal<std::uint32_t>(document.Value(kBoxPropertySection, name).value_or(""));
        if (code && value) {
            box.SetBoxProperty(*code, *value);
        }
    }
}

FailureSet ReadFailSection(const profile::ProfileDocument& document) {
    FailureSet failures;
    for (const std::string& name : document.KeyNames(kFailSection)) {
        if (document.Value(kFailSection, name) != "1") {
            continue;
        }
        const std::string_view key = name;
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

} // namespace

BoxModel BoxFromState(const profile::ProfileDocument& document, FailureSet& failures) {
    BoxModel box;
    ReadPropertySection(document, box);
    // The identity keys win over a property 254 record in the file.
    ReadBoxSection(document, box);
    ReadProcAmpSection(document, box);
    ReadRegisterSection(document, box);
    ReadBoxPropertySection(document, box);
    failures = ReadFailSection(document);
    return box;
}

void StoreState(const BoxModel& box, bool withBoxSection, profile::ProfileDocument& document) {
    const auto number = [&](std::string_view section, std::string_view key, unsigned value) {
        document.SetValue(section, key, std::to_string(value));
    };
    if (withBoxSection) {
        number(kBoxSection, "attached", box.attached ? 1 : 0);
        number(kBoxSection, "model", box.identity.model);
        number(kBoxSection, "edition", box.identity.edition);
        number(kBoxSection, "variant", box.identity.variant);
        number(kBoxSection, "dip1", box.identity.dip1);
        number(kBoxSection, "dip2", box.identity.dip2);
    }
    number(kProcAmpSection, "brightness", box.procAmp.brightness);
    number(kProcAmpSection, "contrast", box.procAmp.contrast);
    number(kProcAmpSection, "hue", box.procAmp.hue);
    number(kProcAmpSection, "saturation", box.procAmp.saturation);
    number(kProcAmpSection, "sharpness", box.procAmp.sharpness);
    for (const auto& [key, record] : box.Properties()) {
        document.SetValue(kPropertySection,
                          std::to_string(key.first) + "." + std::to_string(key.second),
                          HexBytes(record));
    }
    for (std::size_t slot = 0; slot < kRegisterCount; ++slot) {
        const std::uint16_t reg = RegisterAtSlot(slot);
        number(kRegisterSection, std::to_string(reg), box.Register(reg).value_or(0));
    }
    for (const auto& [code, value] : box.BoxProperties()) {
        number(kBoxPropertySection, std::to_string(code), value);
    }
}

} // namespace trelda_sim
