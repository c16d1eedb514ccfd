#pragma once
// The option tables of the video setting page, kept in the box maker's
// record layouts: fixed-size records of key bytes, a space-padded text field
// and, where the row keeps an index, the device code sent to the box.

#include "OptionTable.h"

#include <cstdint>
#include <span>

namespace centre {

// Input source: model, index, 20-byte text, device code (23 bytes).
struct InputSourceRecord {
    std::uint8_t model;
    std::uint8_t index;
    PaddedText<20> text;
    std::uint8_t code;
};
static_assert(sizeof(InputSourceRecord) == 23);

// HDMI output colour: model, index, 16-byte text, device code (19 bytes).
struct OutputColorRecord {
    std::uint8_t model;
    std::uint8_t index;
    PaddedText<16> text;
    std::uint8_t code;
};
static_assert(sizeof(OutputColorRecord) == 19);

// Aspect ratio: model, code (which is also the index), 20-byte text (22 bytes).
struct AspectRatioRecord {
    std::uint8_t model;
    std::uint8_t code;
    PaddedText<20> text;
};
static_assert(sizeof(AspectRatioRecord) == 22);

// Super resolution: code, 20-byte text (21 bytes); no model column.
struct SuperResRecord {
    std::uint8_t code;
    PaddedText<20> text;
};
static_assert(sizeof(SuperResRecord) == 21);

// 3G Level-B: code, 17-byte text (18 bytes); no model column.
struct LevelBRecord {
    std::uint8_t code;
    PaddedText<17> text;
};
static_assert(sizeof(LevelBRecord) == 18);

std::span<const InputSourceRecord> InputSourceTable();
std::span<const OutputColorRecord> OutputColorTable();
std::span<const AspectRatioRecord> AspectRatioTable();
// Exactly four records and no end record: a lookup stops after the fourth.
std::span<const SuperResRecord> SuperResTable();
std::span<const LevelBRecord> LevelBTable();

// Lookups by (model, key); nullptr when no record before the end matches.
const InputSourceRecord* FindInputSourceByIndex(std::uint8_t model, std::uint8_t index);
const InputSourceRecord* FindInputSourceByCode(std::uint8_t model, std::uint8_t code);
const OutputColorRecord* FindOutputColorByIndex(std::uint8_t model, std::uint8_t index);
const OutputColorRecord* FindOutputColorByCode(std::uint8_t model, std::uint8_t code);
const AspectRatioRecord* FindAspectRatio(std::uint8_t model, std::uint8_t code);
const SuperResRecord* FindSuperRes(std::uint8_t code);
const LevelBRecord* FindLevelB(std::uint8_t code);

} // namespace centre
