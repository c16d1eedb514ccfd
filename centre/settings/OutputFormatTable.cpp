#include "OutputFormatTable.h"

#include <array>

namespace centre {

namespace {

constexpr std::uint8_t kTolvik = 66;

constexpr std::array kOutputFormats = {
    OutputFormatRecord{kTolvik, 1, "1920x1080 60.00p", 15},
    OutputFormatRecord{kTolvik, 2, "1920x1080 59.94p", 16},
    OutputFormatRecord{kTolvik, 3, "1920x1080 50.00p", 17},
    OutputFormatRecord{kTolvik, 4, "1920x1080 30.00p", 18},
    OutputFormatRecord{kTolvik, 5, "1920x1080 29.97p", 19},
    OutputFormatRecord{kTolvik, 6, "1920x1080 25.00p", 20},
    OutputFormatRecord{kTolvik, 7, "1920x1080 24.00p", 21},
    OutputFormatRecord{kTolvik, 8, "1920x1080 23.98p", 22},
    OutputFormatRecord{kTolvik, 9, "1920x1080 60.00i", 12},
    OutputFormatRecord{kTolvik, 10, "1920x1080 59.94i", 13},
    OutputFormatRecord{kTolvik, 11, "1920x1080 50.00i", 14},
    OutputFormatRecord{kTolvik, 12, "1280x720 60.00p", 6},
    OutputFormatRecord{kTolvik, 13, "1280x720 59.94p", 7},
    OutputFormatRecord{kTolvik, 14, "1280x720 50.00p", 8},
    OutputFormatRecord{kTolvik, 15, "720x480 59.94i", 1},
    OutputFormatRecord{kTolvik, 16, "720x576 50.00i", 2},
    OutputFormatRecord{kTolvik, 17, "4096x2160 60.00p", 15},
    OutputFormatRecord{kTolvik, 18, "4096x2160 59.94p", 16},
    OutputFormatRecord{kTolvik, 19, "4096x2160 50.00p", 17},
    OutputFormatRecord{kTolvik, 20, "4096x2160 30.00p", 18},
    OutputFormatRecord{kTolvik, 21, "4096x2160 29.97p", 19},
    OutputFormatRecord{kTolvik, 22, "4096x2160 25.00p", 20},
    OutputFormatRecord{kTolvik, 23, "4096x2160 24.00p", 21},
    OutputFormatRecord{kTolvik, 24, "4096x2160 23.98p", 22},
    OutputFormatRecord{kTolvik, 25, "3840x2160 60.00p", 15},
    OutputFormatRecord{kTolvik, 26, "3840x2160 59.94p", 16},
    OutputFormatRecord{kTolvik, 27, "3840x2160 50.00p", 17},
    OutputFormatRecord{kTolvik, 28, "3840x2160 30.00p", 18},
    OutputFormatRecord{kTolvik, 29, "3840x2160 29.97p", 19},
    OutputFormatRecord{kTolvik, 30, "3840x2160 25.00p", 20},
    OutputFormatRecord{kTolvik, 31, "3840x2160 24.00p", 21},
    OutputFormatRecord{kTolvik, 32, "3840x2160 23.98p", 22},
    OutputFormatRecord{kEndOfTable, kEndOfTable, "", kEndOfTable},
};

} // namespace

std::span<const OutputFormatRecord> OutputFormatTable() {
    return kOutputFormats;
}

const OutputFormatRecord* FindOutputFormat(std::uint8_t model, std::uint8_t index) {
    return FindRecord(
        OutputFormatTable(), [](const OutputFormatRecord& r) { return r.index; },
        [&](const OutputFormatRecord& r) { return r.model == model && r.index == index; });
}

} // namespace centre
