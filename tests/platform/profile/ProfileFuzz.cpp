// libFuzzer target for the INI reader: any bytes must parse without a fault,
// the text written back must read the same again, every listed key must have
// a value, and a key written must read back as written.

#include "Profile.h"
#include "ProfileLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Probes at most this many sections so large inputs stay fast.
constexpr std::size_t kSectionsProbed = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    profile::ProfileDocument document;
    document.Parse(input);
    const std::string text = document.Text();

    profile::ProfileDocument reread;
    reread.Parse(text);
    Check(reread.Text() == text);

    // The section names come from the lines themselves, so the probes reach
    // sections that are really there.
    std::size_t probed = 0;
    std::size_t start = 0;
    while (start < text.size() && probed < kSectionsProbed) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const auto line =
            profile::detail::ClassifyLine(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.kind != profile::detail::LineKind::Section) {
            continue;
        }
        ++probed;
        const std::string section(line.name);
        Check(document.HasSection(section));
        for (const std::string& key : document.KeyNames(section)) {
            Check(document.Value(section, key).has_value());
        }
        const std::string value(input.substr(input.size() / 2, 16));
        profile::ProfileDocument changed = document;
        if (changed.SetValue(section, "fuzz key", value)) {
            Check(changed.Value(section, "fuzz key") == value);
            profile::ProfileDocument saved;
            saved.Parse(changed.Text());
            Check(saved.Value(section, "fuzz key") == value);
        }
    }
    return 0;
}
