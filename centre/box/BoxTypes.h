#pragma once
// The values the control centre passes to and gets from the device SDK
// (TreldaSdk.h).

#include <cstdint>

namespace box {

// 32-bit handle from TRELDA_OPEN; kNoBox means no box.
using BoxHandle = std::uint32_t;
inline constexpr BoxHandle kNoBox = 0x80000000u;

inline constexpr std::uint32_t kOpenArgument = 2;
// What every operation but TRELDA_OPEN returns on success.
inline constexpr int kSdkSuccess = 1;

// The device byte of the register operations (followed by 0, 0).
inline constexpr std::uint8_t kRegisterDevice = 20;

// Codes of TRELDA_SET_VIDEO_PROC_AMP (2-5) and TRELDA_GET_VIDEO_PROC_AMP (2-6).
enum ProcAmpCode : std::uint32_t {
    kProcAmpBrightness = 2,
    kProcAmpContrast = 3,
    kProcAmpHue = 4,
    kProcAmpSaturation = 5,
    kProcAmpSharpness = 6,
};

} // namespace box
