#pragma once
// Factory values of the simulated model-66 box.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace trelda_sim {

using PropertyKey = std::pair<std::uint8_t, std::uint8_t>; // id, index
using PropertyRecord = std::vector<std::uint8_t>;
using PropertyMap = std::map<PropertyKey, PropertyRecord>;

// Property ids the box gives a meaning beyond storing bytes.
inline constexpr std::uint8_t kCommandId = 1;       // write-only: 0, 1 or 2 below
inline constexpr std::uint8_t kOutputFormatId = 4;  // format code, class
inline constexpr std::uint8_t kGenlockStateId = 26; // mode, reference code, -, -
inline constexpr std::uint8_t kSyncDelaysId = 27;   // V lo, V hi, H lo, H hi, commit
inline constexpr std::uint8_t kReferenceTerminationId = 46;
inline constexpr std::uint8_t kSuperResolutionId = 53; // read at index 0, written at 1
inline constexpr std::uint8_t kIdentificationId = 254; // read-only, 20 bytes at index 0
inline constexpr std::uint8_t kIdentificationLength = 20;

inline constexpr std::uint8_t kCommandPictureDefaults = 0;
inline constexpr std::uint8_t kCommandHardwareReset = 1;
inline constexpr std::uint8_t kCommandGenlockDefaults = 2;

// Every property record the box starts with (not the identification record,
// which comes from the identity).
const PropertyMap& DefaultProperties();

// Properties that hold the user's settings (restored by the hardware reset);
// the others report what the box sees (firmware, signals, switches).
bool IsSettingProperty(PropertyKey key);

// The register file: 0-27 and 0x500-0x5C7, 228 registers.
inline constexpr std::size_t kRegisterCount = 228;
std::optional<std::size_t> RegisterSlot(std::uint16_t reg);
std::uint16_t RegisterAtSlot(std::size_t slot);
std::uint16_t DefaultRegisterValue(std::uint16_t reg);

} // namespace trelda_sim
