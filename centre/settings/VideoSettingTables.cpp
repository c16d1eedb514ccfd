#include "VideoSettingTables.h"

#include "BoxProtocol.h"

#include <array>

namespace centre {

namespace {

constexpr std::array kInputSources = {
    InputSourceRecord{box::kModelTolvik, 0, "VGA", 2},
    InputSourceRecord{box::kModelTolvik, 1, "HDMI", 1},
    InputSourceRecord{box::kModelTolvik, 2, "SDI\t\t\t", 4},
    InputSourceRecord{kEndOfTable, kEndOfTable, "", kEndOfTable},
};

constexpr std::array kOutputColors = {
    OutputColorRecord{box::kModelTolvik, 0, "RGB444", 10},
    OutputColorRecord{box::kModelTolvik, 1, "YUV444", 6},
    OutputColorRecord{box::kModelTolvik, 2, "YUV422", 4},
    OutputColorRecord{box::kModelTolvik, 3, "YUV420", 15},
    OutputColorRecord{kEndOfTable, kEndOfTable, "", kEndOfTable},
};

constexpr std::array kAspectRatios = {
    AspectRatioRecord{box::kModelTolvik, 0, "Keep Aspect Ratio"},
    AspectRatioRecord{box::kModelTolvik, 1, "Full Screen (16:9)"},
    AspectRatioRecord{box::kModelTolvik, 2, "Dot By Dot"},
    AspectRatioRecord{box::kModelTolvik, 3, "4 : 3"},
    AspectRatioRecord{box::kModelTolvik, 4, "14 : 9"},
    AspectRatioRecord{box::kModelTolvik, 5, "UnderScan"},
    AspectRatioRecord{box::kModelTolvik, 6, "Pan Scan 16 : 9"},
    AspectRatioRecord{kEndOfTable, kEndOfTable, ""},
};

constexpr std::array kSuperRes = {
    SuperResRecord{0, "Disable"},
    SuperResRecord{1, "Low\t"},
    SuperResRecord{2, "Middle\t"},
    SuperResRecord{3, "High\t"},
};

constexpr std::array kLevelB = {
    LevelBRecord{0, "Disable"},
    LevelBRecord{1, "Enable"},
    LevelBRecord{kEndOfTable, ""},
};

template <typename Record>
const Record* FindModelRecord(std::span<const Record> table, std::uint8_t model, auto key,
                              std::uint8_t wanted) {
    return FindRecord(table, key,
                      [&](const Record& r) { return r.model == model && key(r) == wanted; });
}

constexpr auto kByIndex = [](const auto& r) { return r.index; };

} // namespace

std::span<const InputSourceRecord> InputSourceTable() {
    return kInputSources;
}
std::span<const OutputColorRecord> OutputColorTable() {
    return kOutputColors;
}
std::span<const AspectRatioRecord> AspectRatioTable() {
    return kAspectRatios;
}
std::span<const SuperResRecord> SuperResTable() {
    return kSuperRes;
}
std::span<const LevelBRecord> LevelBTable() {
    return kLevelB;
}

const InputSourceRecord* FindInputSourceByIndex(std::uint8_t model, std::uint8_t index) {
    return FindModelRecord(InputSourceTable(), model, kByIndex, index);
}

const InputSourceRecord* FindInputSourceByCode(std::uint8_t model, std::uint8_t code) {
    return FindRecord(InputSourceTable(), kByIndex, [&](const InputSourceRecord& r) {
        return r.model == model && r.code == code;
    });
}

const OutputColorRecord* FindOutputColorByIndex(std::uint8_t model, std::uint8_t index) {
    return FindModelRecord(OutputColorTable(), model, kByIndex, index);
}

const OutputColorRecord* FindOutputColorByCode(std::uint8_t model, std::uint8_t code) {
    return FindRecord(OutputColorTable(), kByIndex, [&](const OutputColorRecord& r) {
        return r.model == model && r.code == code;
    });
}

const AspectRatioRecord* FindAspectRatio(std::uint8_t model, std::uint8_t code) {
    return FindModelRecord(
        AspectRatioTable(), model, [](const AspectRatioRecord& r) { return r.code; }, code);
}

const SuperResRecord* FindSuperRes(std::uint8_t code) {
    const auto byCode = [](const SuperResRecord& r) { return r.code; };
    return FindRecord(SuperResTable(), byCode,
                      [&](const SuperResRecord& r) { return r.code == code; });
}

const LevelBRecord* FindLevelB(std::uint8_t code) {
    const auto byCode = [](const LevelBRecord& r) { return r.code; };
    return FindRecord(LevelBTable(), byCode, [&](const LevelBRecord& r) { return r.code == code; });
}

} // namespace centre
