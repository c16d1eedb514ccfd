#include "OutputFormat.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace centre {

namespace {

// Firmware above 0x0107 knows the 3840x2160 block and the class byte 2.
constexpr std::uint32_t kLastFirmwareWithoutUhdClasses = 263;

constexpr std::uint8_t kLastHdIndex = 16;
constexpr std::uint8_t kLast4096Index = 24;
constexpr std::uint8_t kLastIndex = 32;

constexpr std::uint8_t kClassHd = 0;
constexpr std::uint8_t kClass3840 = 1;
constexpr std::uint8_t kClass4096 = 2;

// Formats of a reference's frame-rate family, by table index.
constexpr std::initializer_list<std::uint8_t> kFormats5994 = {2, 10, 13, 15, 18};
constexpr std::initializer_list<std::uint8_t> kFormats50 = {3, 11, 14, 16, 19};
constexpr std::initializer_list<std::uint8_t> kFormats60 = {1, 9, 12, 17};

constexpr std::uint8_t k720p5994 = 13;
constexpr std::uint8_t k720p60 = 12;
constexpr std::uint8_t k720p50 = 14;

bool OneOf(std::uint8_t index, std::initializer_list<std::uint8_t> set) {
    return std::find(set.begin(), set.end(), index) != set.end();
}

// Wraps the index into the range the firmware reaches and sets the class
// byte of the block it falls in.
void ApplyFirmwareRange(OutputFormatChoice& choice, std::uint32_t firmware) {
    if (firmware > kLastFirmwareWithoutUhdClasses) {
        if (choice.index == 0) {
            choice.index = kLastIndex;
        } else if (choice.index > kLastIndex) {
            choice.index = 1;
        }
        choice.formatClass = choice.index > kLast4096Index ? kClass3840
                             : choice.index > kLastHdIndex ? kClass4096
                                                           : kClassHd;
    } else {
        if (choice.index == 0) {
            choice.index = kLast4096Index;
        } else if (choice.index > kLast4096Index) {
            choice.index = 1;
        }
        // Older firmware takes every 2160-line format with class 1.
        choice.formatClass = choice.index > kLastHdIndex ? kClass3840 : kClassHd;
    }
}

} // namespace

std::uint8_t FormatIndexFromCode(std::uint8_t code, std::uint8_t formatClass,
                                 std::uint8_t current) {
    if (code >= 15 && code <= 22) {
        switch (formatClass) {
        case kClass4096:
            return static_cast<std::uint8_t>(code + 2);
        case kClass3840:
            return static_cast<std::uint8_t>(code + 10);
        default:
            return static_cast<std::uint8_t>(code - 14);
        }
    }
    if (code >= 12 && code <= 14) {
        return static_cast<std::uint8_t>(code - 3);
    }
    if (code >= 6 && code <= 8) {
        return static_cast<std::uint8_t>(code + 6);
    }
    if (code == 1 || code == 2) {
        return static_cast<std::uint8_t>(code + 14);
    }
    return current;
}

bool ReferenceFilter(std::uint8_t& index, const GenlockReference& reference) {
    switch (reference.format) {
    case 0:
        return OneOf(index, kFormats5994);
    case 1:
    case 9:
    case 12:
        return OneOf(index, kFormats50);
    case 4:
        index = reference.fractional ? k720p5994 : k720p60;
        return true;
    case 6:
        index = k720p50;
        return true;
    case 7:
    case 10:
        return OneOf(index, reference.fractional ? kFormats5994 : kFormats60);
    default:
        return true;
    }
}

OutputFormatStep NextOutputFormat(OutputFormatChoice current, StepDirection direction,
                                  std::uint32_t firmware, const GenlockReference& reference) {
    OutputFormatStep step{current, false};
    // Every accepted family holds a format in either firmware range, so the
    // step ends within one lap of the table.
    for (int tries = 0; tries <= kLastIndex; ++tries) {
        step.choice.index = static_cast<std::uint8_t>(
            direction == StepDirection::Forward ? step.choice.index + 1 : step.choice.index - 1);
        ApplyFirmwareRange(step.choice, firmware);
        if (step.choice.formatClass == kClassHd) {
            step.classCleared = true;
        }
        if (reference.mode != 1 || ReferenceFilter(step.choice.index, reference)) {
            break;
        }
    }
    return step;
}

} // namespace centre
