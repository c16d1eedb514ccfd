#include "GenlockTables.h"

#include "BoxProtocol.h"

#include <array>
#include <span>

namespace centre {

namespace {

constexpr std::array<GenlockOption, 4> kGenlockMode = {{
    {box::kModelTolvik, 0, "Free-Run"},
    {box::kModelTolvik, 1, "Ref-In"},
    {box::kModelTolvik, 2, "Self-In"},
    {kEndOfTable, kEndOfTable, ""},
}};

constexpr std::array<GenlockOption, 3> kTermination = {{
    {box::kModelTolvik, 0, "75 ohms termination"},
    {box::kModelTolvik, 1, "Open termination"},
    {kEndOfTable, kEndOfTable, ""},
}};

std::optional<QString> TextOf(std::span<const GenlockOption> table, std::uint8_t model,
                              std::uint8_t code) {
    const GenlockOption* record = FindRecord(
        table,
        [](const GenlockOption& r) {
            return r.model == kEndOfTable && r.code == kEndOfTable ? kEndOfTable : std::uint8_t{0};
        },
        [=](const GenlockOption& r) { return r.model == model && r.code == code; });
    if (record == nullptr) {
        return std::nullopt;
    }
    return record->text.Text();
}

} // namespace

std::optional<QString> GenlockModeText(std::uint8_t model, std::uint8_t mode) {
    return TextOf(kGenlockMode, model, mode);
}

std::optional<QString> TerminationText(std::uint8_t model, std::uint8_t termination) {
    return TextOf(kTermination, model, termination);
}

} // namespace centre
