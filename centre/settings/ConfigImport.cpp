#include "ConfigTransfer.h"

#include "BoxTypes.h"
#include "Profile.h"
#include "RegisterSet.h"
#include "TreldaSdk.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_map>
#include <vector>

namespace centre {

namespace {

// A value read as a decimal number the way the files' readers always have:
// leading blanks, an optional sign, digits up to the first non-digit; no
// digits give 0; a number beyond 32 bits stops at the nearest 32-bit limit.
std::int32_t ProfileDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = std::min(magnitude * 10 + (text[at] - '0'), kLimit);
    }
    const std::int64_t value = negative ? -magnitude : std::min(magnitude, kLimit - 1);
    return static_cast<std::int32_t>(value);
}

// The values of one section by key name, looked up without regard to case.
class SectionValues {
public:
    SectionValues(const profile::ProfileDocument& document, std::string_view section) {
        for (auto& [name, value] : document.Entries(section)) {
            m_values.emplace(profile::FoldedName(name), std::move(value));
        }
    }
    bool Empty() const { return m_values.empty(); }
    std::int32_t NumberAt(const std::string& key) const {
        const auto it = m_values.find(profile::FoldedName(key));
        return ProfileDecimal(it == m_values.end() ? std::string_view()
                                                   : std::string_view(it->second));
    }

private:
    std::unordered_map<std::string, std::string> m_values;
};

} // namespace

ImportOutcome ImportRegisters(box::BoxHandle handle, const std::filesystem::path& file,
                              std::string_view section, const TransferProgress& progress) {
    profile::ProfileDocument document;
    if (!document.Load(file)) {
        return {ImportOutcome::Result::FileUnreadable, 0};
    }
    return ImportRegisters(handle, document, section, progress);
}

ImportOutcome ImportRegisters(box::BoxHandle handle, const profile::ProfileDocument& document,
                              std::string_view section, const TransferProgress& progress) {
    const SectionValues values(document, section);
    if (values.Empty()) {
        return {ImportOutcome::Result::NoSection, 0};
    }

    const std::int32_t count = values.NumberAt("ConfigNum");
    if (count > kMaxImportEntries) {
        return {ImportOutcome::Result::TooManyEntries, count};
    }
    const int entries = std::max(count, 0);
    progress.setRange(entries);

    // The whole table is read before the first write, so the box gets the
    // entries of one reading of the file.
    std::vector<std::uint32_t> table(static_cast<std::size_t>(entries));
    for (int entry = 0; entry < entries; ++entry) {
        table[static_cast<std::size_t>(entry)] =
            static_cast<std::uint32_t>(values.NumberAt("Config" + std::to_string(entry)));
    }
    int refused = 0;
    for (int entry = 0; entry < entries; ++entry) {
        const std::uint32_t value = table[static_cast<std::size_t>(entry)];
        if (TRELDA_SET_MORVIBOX_REG(handle, box::kRegisterDevice, 0, 0, EntryRegister(value),
                                    EntryValue(value)) != box::kSdkSuccess) {
            ++refused;
        }
        progress.setPosition(entry);
    }
    progress.setPosition(0);
    return {ImportOutcome::Result::Written, entries, refused};
}

} // namespace centre
