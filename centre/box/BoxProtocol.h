#pragma once
// The model-66 box's protocol as the control centre speaks it: the model
// number, the MORVIBOX property ids and which bytes of them mean what, and
// the values of the command property. Every read is made at index 0 unless
// said otherwise; two-byte settings carry their value in byte 0.
//
// The pages, the settings layer, the commands and the agent use these names;
// none of them spells a property id of its own.

#include <cstddef>
#include <cstdint>

namespace box {

// Model ids: the box this program serves, and "no box".
inline constexpr std::uint8_t kModelTolvik = 66;
inline constexpr std::uint8_t kModelNone = 255;

// The brand edition whose picture page sends its values only on "Apply".
inline constexpr std::uint8_t kConfirmEdition = 2;

namespace property {

// Commands: written with one byte, the command (namespace command below).
inline constexpr std::uint8_t kCommand = 1;
// Firmware record, 30 bytes: bytes 0-1 firmware version, 4-5 logic
// version, low byte first.
inline constexpr std::uint8_t kFirmware = 0;
// Input signal record, 30 bytes: 0-1 width, 2-3 height (low byte first),
// 4 rate, 5 hundredths, 6 scan, 7 SDI type, 8 SDI structure.
inline constexpr std::uint8_t kInputSignal = 2;
// Input source: byte 0 the input code (2 VGA, 1 HDMI, 4 SDI). The audio
// page reads the same byte as its input kind (2 leaves HDMI out of the
// audio sources).
inline constexpr std::uint8_t kInputSource = 3;
// Output format: byte 0 the format code, byte 1 the format class.
inline constexpr std::uint8_t kOutputFormat = 4;
// Audio source: byte 0 the source code.
inline constexpr std::uint8_t kAudioSource = 9;
// Audio mute: byte 0, 0 off, 1 on.
inline constexpr std::uint8_t kAudioMute = 10;
// HDMI input colour record, 30 bytes: byte 0 the colour code.
inline constexpr std::uint8_t kHdmiInputColor = 12;
// HDMI output colour: byte 0 the colour's device code.
inline constexpr std::uint8_t kOutputColor = 13;
// Aspect ratio: byte 0 the code.
inline constexpr std::uint8_t kAspectRatio = 15;
// OSD hiding: byte 0, 1 enable, 0 disable.
inline constexpr std::uint8_t kOsdHide = 21;
// Reference signal record, 30 bytes: as the input signal record's bytes
// 0-6; byte 5 (hundredths) non-zero for a fractional rate.
inline constexpr std::uint8_t kReferenceSignal = 25;
// Genlock state: byte 0 mode, byte 1 reference format code, byte 3 the
// box's own; written with one byte, the mode.
inline constexpr std::uint8_t kGenlockState = 26;
// Sync delays: read as 4 bytes, vertical then horizontal, low byte first;
// written as 5 bytes, vertical then horizontal high byte first, then the
// commit flag.
inline constexpr std::uint8_t kSyncDelays = 27;
// Enable 3G Level-B: byte 0.
inline constexpr std::uint8_t kLevelB = 29;
// Audio level standard: byte 0, 0 SMPTE, 1 EBU.
inline constexpr std::uint8_t kAudioLevelStandard = 32;
// Control mode: byte 0, 1 DIP switches, 0 USB. The genlock page reads the
// same byte as its mode lock: 1 disables the genlock mode row.
inline constexpr std::uint8_t kControlMode = 38;
// Reference termination: byte 0, 0 75 ohms, 1 open.
inline constexpr std::uint8_t kReferenceTermination = 46;
// No-signal output: byte 0.
inline constexpr std::uint8_t kNoSignal = 51;
// Super resolution: read at index 0, written at kSuperResolutionWriteIndex.
inline constexpr std::uint8_t kSuperResolution = 53;
inline constexpr std::uint8_t kSuperResolutionWriteIndex = 1;
// Identification record, 20 bytes (Identification.h).
inline constexpr std::uint8_t kIdentification = 254;

// The length of a setting read: the value and a byte the box adds.
inline constexpr std::size_t kSettingLength = 2;
// The length of the firmware, signal and reference records.
inline constexpr std::size_t kRecordLength = 30;

} // namespace property

// The values written to property::kCommand.
namespace command {
inline constexpr std::uint8_t kPictureDefaults = 0;
inline constexpr std::uint8_t kHardwareReset = 1;
inline constexpr std::uint8_t kGenlockDefaults = 2;
} // namespace command

// The control mode byte (property::kControlMode) that locks the genlock
// mode row.
inline constexpr std::uint8_t kControlByDipSwitch = 1;
inline constexpr std::uint8_t kControlByUsb = 0;

} // namespace box
