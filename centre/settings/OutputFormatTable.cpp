#include "OutputFormatTable.h"

#include "BoxProtocol.h"

#include <array>

namespace centre {

namespace {

constexpr std::array kOutputFormats = {
    OutputFormatRecord{box::kModelTolvik, 1, "1920x1080 60.00p", 15},
    OutputFormatRecord{box::kModelTolvik, 2, "1920x1080 59.94p", 16},
    OutputFormatRecord{box::kModelTolvik, 3, "1920x1080 50.00p", 17},
    OutputFormatRecord{box::kModelTolvik, 4, "1920x1080 30.00p", 18},
    OutputFormatRecord{box::kModelTolvik, 5, "1920x1080 29.97p", 19},
    OutputFormatRecord{box::kModelTolvik, 6, "1920x1080 25.00p", 20},
    OutputFormatRecord{box::kModelTolvik, 7, "1920x1080 24.00p", 21},
    OutputFormatRecord{box::kModelTolvik, 8, "1920x1080 23.98p", 22},
    OutputFormatRecord{box::kModelTolvik, 9, "1920x1080 60.00i", 12},
    OutputFormatRecord{box::kModelTolvik, 10, "1920x1080 59.94i", 13},
    OutputFormatRecord{box::kModelTolvik, 11, "1920x1080 50.00i", 14},
    OutputFormatRecord{box::kModelTolvik, 12, "1280x720 60.00p", 6},
    OutputFormatRecord{box::kModelTolvik, 13, "1280x720 59.94p", 7},
    OutputFormatRecord{box::kModelTolvik, 14, "1280x720 50.00p", 8},
    OutputFormatRecord{box::kModelTolvik, 15, "720x480 59.94i", 1},
    OutputFormatRecord{box::kModelTolvik, 16, "720x576 50.00i", 2},
    OutputFormatRecord{box::kModelTolvik, 17, "4096x2160 60.00p", 15},
    OutputFormatRecord{box::kModelTolvik, 18, "4096x2160 59.94p", 16},
    OutputFormatRecord{box::kModelTolvik, 19, "4096x2160 50.00p", 17},
    OutputFormatRecord{box::kModelTolvik, 20, "4096x2160 30.00p", 18},
    OutputFormatRecord{box::kModelTolvik, 21, "4096x2160 29.97p", 19},
    OutputFormatRecord{box::kModelTolvik, 22, "4096x2160 25.00p", 20},
    OutputFormatRecord{box::kModelTolvik, 23, "4096x2160 24.00p", 21},
    OutputFormatRecord{box::kModelTolvik, 24, "4096x2160 23.98p", 22},
    OutputFormatRecord{box::kModelTolvik, 25, "3840x2160 60.00p", 15},
    OutputFormatRecord{box::kModelTolvik, 26, "3840x2160 59.94p", 16},
    OutputFormatRecord{box::kModelTolvik, 27, "3840x2160 50.00p", 17},
    OutputFormatRecord{box::kModelTolvik, 28, "3840x2160 30.00p", 18},
    OutputFormatRecord{box::kModelTolvik, 29, "3840x2160 29.97p", 19},
    OutputFormatRecord{box::kModelTolvik, 30, "3840x2160 25.00p", 20},
    OutputFormatRecord{box::kModelTolvik, 31, "3840x2160 24.00p", 21},
    OutputFormatRecord{box::kModelTolvik, 32, "3840x2160 23.98p", 22},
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
