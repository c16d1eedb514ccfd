#pragma once
// The simulated model-66 box: what it stores and how it answers the SDK's
// reads and writes. No locking, no logging, no files; the Simulator adds
// those.

#include "BoxDefaults.h"
#include "TreldaSim.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

namespace trelda_sim {

// Proc amp codes of TRELDA_GET/SET_VIDEO_PROC_AMP.
inline constexpr std::uint32_t kProcAmpBrightness = 2;
inline constexpr std::uint32_t kProcAmpContrast = 3;
inline constexpr std::uint32_t kProcAmpHue = 4;
inline constexpr std::uint32_t kProcAmpSaturation = 5;
inline constexpr std::uint32_t kProcAmpSharpness = 6; // read only

class BoxModel {
public:
    BoxModel(); // factory state, attached

    bool attached = true;
    Identity identity;
    ProcAmpValues procAmp;

    // SDK semantics. Reads fill exactly out.size() bytes (zeros beyond the
    // record) and touch `out` only on success.
    bool ReadProperty(PropertyKey key, std::span<std::uint8_t> out) const;
    bool WriteProperty(PropertyKey key, std::span<const std::uint8_t> bytes);

    std::optional<std::uint16_t> Register(std::uint16_t reg) const;
    bool SetRegister(std::uint16_t reg, std::uint16_t value);

    std::optional<std::uint32_t> ProcAmpByCode(std::uint32_t code) const;
    bool SetProcAmpByCode(std::uint32_t code, std::uint32_t value);

    std::optional<std::uint32_t> BoxProperty(std::uint32_t code) const;
    void SetBoxProperty(std::uint32_t code, std::uint32_t value);

    // Stored records, for the controls and the state file. The
    // identification record is not among them.
    const PropertyMap& Properties() const { return m_properties; }
    const std::map<std::uint32_t, std::uint32_t>& BoxProperties() const { return m_boxProperties; }
    std::optional<PropertyRecord> StoredProperty(PropertyKey key) const;
    void SetStoredProperty(PropertyKey key, PropertyRecord record);

    // The commands of property 1.
    void RestorePictureDefaults();
    void RestoreGenlockDefaults();
    void HardwareReset();

private:
    PropertyRecord IdentificationRecord() const;
    bool RunCommand(std::uint8_t command);
    bool WriteSyncDelays(std::span<const std::uint8_t> bytes);
    void RestoreProperty(PropertyKey key);

    PropertyMap m_properties;
    std::array<std::uint16_t, kRegisterCount> m_registers{};
    std::map<std::uint32_t, std::uint32_t> m_boxProperties;
};

} // namespace trelda_sim
