#pragma once
// Controls of the simulated box behind libTRELDA, for tests and
// demonstrations. They sit outside the ten SDK operations: a maker's library
// with the same C interface has none of them.
//
// The same box can be driven from outside the process with two environment
// variables, read at the library's first use:
//   TRELDA_SIM_STATE=PATH  the box lives in this INI file (read at start and
//                          again at TRELDA_OPEN when it changed on disk,
//                          written back after every successful write call)
//   TRELDA_SIM_LOG=PATH    one line appended per SDK call (see CallLog)
//
// Every function is safe to call from any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#define TRELDA_SIM_API __attribute__((visibility("default")))

namespace trelda_sim {

// The handle TRELDA_OPEN gives out while the box is attached.
inline constexpr std::uint32_t kHandle = 0x00000001;

// Bytes 0-4 of the identification record (property 254, index 0, 20 bytes;
// bytes 5-19 are zero).
struct Identity {
    std::uint8_t model = 66;
    std::uint8_t edition = 0;
    std::uint8_t variant = 0;
    std::uint8_t dip1 = 0;
    std::uint8_t dip2 = 0;
};

// The proc amp, 0-255 each. Picture defaults: 128, 128, 128, 128, 0.
struct ProcAmpValues {
    std::uint8_t brightness = 128;
    std::uint8_t contrast = 128;
    std::uint8_t hue = 128;
    std::uint8_t saturation = 128;
    std::uint8_t sharpness = 0;
};

// Factory state: attached model-66 box with every default value, no failures
// armed, the in-memory call log cleared, no state file bound (the log file,
// if any, stays). What a test calls first.
TRELDA_SIM_API void Reset();

// Plugs the box in or out. Unplugged, TRELDA_OPEN returns 0x80000000 and
// every other call fails.
TRELDA_SIM_API void SetAttached(bool attached);
TRELDA_SIM_API bool IsAttached();

TRELDA_SIM_API void SetIdentity(const Identity& identity);
TRELDA_SIM_API Identity GetIdentity();

// A property record as stored (no padding to a read length). Setting creates
// the property when the box did not know it; (254, 0) sets the identity from
// bytes 0-4. Records are at most 255 bytes; longer input is cut.
TRELDA_SIM_API void SetProperty(std::uint8_t id, std::uint8_t index,
                                const std::vector<std::uint8_t>& bytes);
// nullopt when the box has no such property.
TRELDA_SIM_API std::optional<std::vector<std::uint8_t>> Property(std::uint8_t id,
                                                                 std::uint8_t index);

// Registers 0-27 and 0x500-0x5C7; false / nullopt for any other number.
TRELDA_SIM_API bool SetRegister(std::uint16_t reg, std::uint16_t value);
TRELDA_SIM_API std::optional<std::uint16_t> Register(std::uint16_t reg);

TRELDA_SIM_API void SetProcAmp(const ProcAmpValues& values);
TRELDA_SIM_API ProcAmpValues ProcAmp();

// Makes reads of one property (TRELDA_GET_MORVIBOX_PROPERTY) or one register
// (TRELDA_GET_MORVIBOX_REG) fail until switched off or Reset().
TRELDA_SIM_API void FailPropertyReads(std::uint8_t id, std::uint8_t index, bool fail = true);
TRELDA_SIM_API void FailRegisterReads(std::uint16_t reg, bool fail = true);

// The next `count` read calls (the five GET operations) or write calls (the
// four SET operations) that reach the box fail and change nothing. Calls that
// fail anyway (no box, wrong handle) do not use up the count.
TRELDA_SIM_API void FailNextReads(unsigned count);
TRELDA_SIM_API void FailNextWrites(unsigned count);

// Every SDK call since the last Reset()/ClearCallLog(), one line each, the
// same text as the log file:
//   NAME key=value ... -> RESULT
// Numbers are decimal, the handle h=0x%08X, byte buffers data= followed by
// upper-case hex pairs without separators. Keys per operation:
//   TRELDA_OPEN                      arg            (result as 0x%08X)
//   TRELDA_GET/SET_MORVIBOX_PROPERTY h id index len data
//   TRELDA_GET/SET_MORVIBOX_REG      h reg value
//   TRELDA_GET/SET_VIDEO_PROC_AMP    h code value
//   TRELDA_GET/SET_BOX_PROPERTY      h code value
//   TRELDA_GET_MORVIBOX_PROC_AMP     h data         (five bytes)
// A write shows the bytes or value it was given, a read what it returned; a
// read that failed shows nothing after "data=" or "value=". For example
//   TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=10 index=0 len=1 data=01 -> 1
//   TRELDA_GET_MORVIBOX_REG h=0x00000001 reg=28 value= -> 0
// The memory log keeps the newest 100000 lines.
TRELDA_SIM_API std::vector<std::string> CallLog();
TRELDA_SIM_API void ClearCallLog();
// Also append every line to `path` (empty path: stop). Replaces TRELDA_SIM_LOG.
TRELDA_SIM_API void SetLogFile(const std::filesystem::path& path);

// Binds the box to a state file as TRELDA_SIM_STATE does: the box becomes the
// factory state overlaid with the file (when it exists), is read again at
// TRELDA_OPEN when the file changed, and is written back after every
// successful write call. False when the file exists but cannot be read.
TRELDA_SIM_API bool UseStateFile(const std::filesystem::path& path);
// One-off: replace the box by the factory state overlaid with the file /
// write the whole box (every section) to the file atomically.
TRELDA_SIM_API bool LoadStateFile(const std::filesystem::path& path);
TRELDA_SIM_API bool SaveStateFile(const std::filesystem::path& path);

} // namespace trelda_sim
