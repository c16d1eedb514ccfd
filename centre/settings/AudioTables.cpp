#include "AudioTables.h"

#include "BoxProtocol.h"

#include <array>
#include <span>

namespace centre {

namespace {

constexpr std::array<MuteOption, 3> kMute = {{
    {0, "OFF"},
    {1, "ON"},
    {kEndOfTable, ""},
}};

constexpr std::array<LevelStandardOption, 3> kLevelStandard = {{
    {box::kModelTolvik, 0, "SMPTE(USA)"},
    {box::kModelTolvik, 1, "EBU(Europe)"},
    {kEndOfTable, kEndOfTable, ""},
}};

constexpr std::array<AudioSourceOption, 6> kAudioSource = {{
    {box::kModelTolvik, 0, 0, "Default", 0},
    {box::kModelTolvik, 0, 1, "SDI", 0},
    {box::kModelTolvik, 0, 2, "HDMI", 0},
    {box::kModelTolvik, 0, 3, "L/R Audio", 0},
    {box::kModelTolvik, 0, 4, "Mix Audio", 0},
    {kEndOfTable, kEndOfTable, kEndOfTable, "", 0},
}};

template <typename Record, typename Pred>
std::optional<QString> TextOf(std::span<const Record> table, Pred matches) {
    const Record* record = FindRecord(
        table, [](const Record& r) { return r.code; }, matches);
    if (record == nullptr) {
        return std::nullopt;
    }
    return record->text.Text();
}

} // namespace

std::optional<QString> MuteText(std::uint8_t code) {
    return TextOf(std::span<const MuteOption>(kMute),
                  [code](const MuteOption& r) { return r.code == code; });
}

std::optional<QString> LevelStandardText(std::uint8_t model, std::uint8_t code) {
    return TextOf(std::span<const LevelStandardOption>(kLevelStandard),
                  [=](const LevelStandardOption& r) { return r.model == model && r.code == code; });
}

std::optional<QString> AudioSourceText(std::uint8_t model, std::uint8_t code) {
    return TextOf(std::span<const AudioSourceOption>(kAudioSource),
                  [=](const AudioSourceOption& r) { return r.model == model && r.code == code; });
}

} // namespace centre
