/*
 * Answers reads and writes of properties, registers and proc amp values from tables in memory that
 * start at the factory values. ReadProperty and WriteProperty follow the SDK's rules, while
 * StoredProperty and SetStoredProperty reach the same records without them. A write to property 1
 * becomes a command that restores part of this state. The identification record at index 0 is
 * built from identity whenever it is asked for, so it has no copy in m_properties that could go
 * stale.
 */
#include "BoxModel.h"

#include <algorithm>

namespace trelda_sim {

namespace {

constexpr std::size_t kMaxRecordLength = 255;
constexpr std::uint8_t kProcAmpMax = 255;
constexpr std::size_t kDelayBytes = 4;      // V hi, V lo, H hi, H lo as written
constexpr std::size_t kDelayCommitByte = 4; // commit flag after the delays

} // namespace

BoxModel::BoxModel() : m_properties(DefaultProperties()) {
    for (std::size_t slot = 0; slot < kRegisterCount; ++slot) {
        // Slots are packed, addresses are not: slot 27 is register 27, but slot 28 is register
        // 0x500, which starts at 0x500 * 3 = 0xF00.
        m_registers[slot] = DefaultRegisterValue(RegisterAtSlot(slot));
    }
}

PropertyRecord BoxModel::IdentificationRecord() const {
    // Only the first five bytes carry identity fields; the other fifteen stay zero.
    PropertyRecord record(kIdentificationLength, 0);
    record[0] = identity.model;
    record[1] = identity.edition;
    record[2] = identity.variant;
    record[3] = identity.dip1;
    record[4] = identity.dip2;
    return record;
}

std::optional<PropertyRecord> BoxModel::StoredProperty(PropertyKey key) const {
    if (key == PropertyKey{kIdentificationId, 0}) {
        return IdentificationRecord();
    }
    const auto it = m_properties.find(key);
    if (it == m_properties.end()) {
        return std::nullopt;
    }
    return it->second;
}

void BoxModel::SetStoredProperty(PropertyKey key, PropertyRecord record) {
    if (record.size() > kMaxRecordLength) {
        record.resize(kMaxRecordLength);
    }
    if (key == PropertyKey{kIdentificationId, 0}) {
        // Padding comes first so that the five reads below stay in bounds. A two-byte record sets
        // model and edition and zeroes the variant and both dip values.
        record.resize(kIdentificationLength, 0);
        identity = {record[0], record[1], record[2], record[3], record[4]};
        return;
    }
    // Replaces the whole record and creates it if absent, so unlike WriteProperty this can add a
    // property or shorten one.
    m_properties[key] = std::move(record);
}

bool BoxModel::ReadProperty(PropertyKey key, std::span<std::uint8_t> out) const {
    if (out.empty()) {
        return false;
    }
    const std::optional<PropertyRecord> record = StoredProperty(key);
    if (!record) {
        return false;
    }
    // The caller's length decides how much is filled: a record {10, 0} read into four bytes gives
    // 10, 0, 0, 0, and into one byte just 10.
    const std::size_t n = std::min(record->size(), out.size());
    std::copy_n(record->begin(), n, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0);
    return true;
}

bool BoxModel::WriteProperty(PropertyKey key, std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxRecordLength) {
        return false;
    }
    if (key.first == kCommandId) {
        // Only the first byte selects the command; further bytes are accepted and ignored.
        return key.second == 0 && RunCommand(bytes[0]);
    }
    if (key.first == kIdentificationId) {
        return false;
    }
    // Must be tested before the general store below, which would keep the bytes in the order
    // written instead of the order reported.
    if (key == PropertyKey{kSyncDelaysId, 0}) {
        return WriteSyncDelays(bytes);
    }
    const auto it = m_properties.find(key);
    // The set of properties is fixed for SDK writers: a key without a record is refused, not
    // created.
    if (it == m_properties.end()) {
        return false;
    }
    PropertyRecord& record = it->second;
    // A record grows to fit a longer write but never shrinks here. One byte written to a two-byte
    // record leaves its second byte as it was.
    if (record.size() < bytes.size()) {
        record.resize(bytes.size(), 0);
    }
    std::copy(bytes.begin(), bytes.end(), record.begin());
    // The super resolution mode is set through index 1 and reported at
    // index 0.
    if (key == PropertyKey{kSuperResolutionId, 1}) {
        // Inserting into a std::map leaves references to other elements valid, so this lookup
        // cannot disturb the record written above.
        PropertyRecord& reported = m_properties[{kSuperResolutionId, 0}];
        if (reported.empty()) {
            reported.resize(1);
        }
        reported[0] = bytes[0];
    }
    return true;
}

bool BoxModel::WriteSyncDelays(std::span<const std::uint8_t> bytes) {
    // Written high byte first (with a commit flag), reported low byte first.
    if (bytes.size() != kDelayBytes && bytes.size() != kDelayBytes + 1) {
        return false;
    }
    PropertyRecord& record = m_properties[{kSyncDelaysId, 0}];
    // Guarantees five bytes even if a shorter record was stored through SetStoredProperty, so the
    // indexes below, the commit byte included, are in range.
    record.resize(std::max(record.size(), kDelayBytes + 1), 0);
    // A vertical delay of 300 lines is 0x012C: it arrives as 01 2C and is kept as 2C 01.
    record[0] = bytes[1];
    record[1] = bytes[0];
    record[2] = bytes[3];
    record[3] = bytes[2];
    // A four-byte write leaves the commit flag at its earlier value.
    if (bytes.size() > kDelayCommitByte) {
        record[kDelayCommitByte] = bytes[kDelayCommitByte];
    }
    return true;
}

bool BoxModel::RunCommand(std::uint8_t command) {
    switch (command) {
    case kCommandPictureDefaults:
        RestorePictureDefaults();
        return true;
    case kCommandHardwareReset:
        HardwareReset();
        return true;
    case kCommandGenlockDefaults:
        RestoreGenlockDefaults();
        return true;
    default:
        return false;
    }
}

void BoxModel::RestoreProperty(PropertyKey key) {
    const auto it = DefaultProperties().find(key);
    // A key without a factory record is left untouched rather than erased.
    if (it != DefaultProperties().end()) {
        m_properties[key] = it->second;
    }
}

void BoxModel::RestorePictureDefaults() {
    procAmp = ProcAmpValues{};
}

void BoxModel::RestoreGenlockDefaults() {
    // The mode only: the rest of the genlock record reports the reference.
    const PropertyKey genlock{kGenlockStateId, 0};
    PropertyRecord& record = m_properties[genlock];
    if (record.empty()) {
        record.resize(1);
    }
    record[0] = DefaultProperties().at(genlock)[0];
    RestoreProperty({kSyncDelaysId, 0});
    RestoreProperty({kReferenceTerminationId, 0});
}

void BoxModel::HardwareReset() {
    // Back to factory settings; what the box reports about its inputs and
    // itself stays.
    RestorePictureDefaults();
    for (const auto& [key, record] : DefaultProperties()) {
        // The genlock record is skipped because copying it whole would also overwrite the
        // reference bytes; RestoreGenlockDefaults below resets its mode byte alone. Records that
        // have no factory value, and the values in m_boxProperties, survive the reset.
        if (IsSettingProperty(key) && key.first != kGenlockStateId) {
            m_properties[key] = record;
        }
    }
    RestoreGenlockDefaults();
    for (std::size_t slot = 0; slot < kRegisterCount; ++slot) {
        m_registers[slot] = DefaultRegisterValue(RegisterAtSlot(slot));
    }
}

std::optional<std::uint16_t> BoxModel::Register(std::uint16_t reg) const {
    const auto slot = RegisterSlot(reg);
    if (!slot) {
        return std::nullopt;
    }
    return m_registers[*slot];
}

bool BoxModel::SetRegister(std::uint16_t reg, std::uint16_t value) {
    const auto slot = RegisterSlot(reg);
    if (!slot) {
        return false;
    }
    m_registers[*slot] = value;
    return true;
}

std::optional<std::uint32_t> BoxModel::ProcAmpByCode(std::uint32_t code) const {
    switch (code) {
    case kProcAmpBrightness:
        return procAmp.brightness;
    case kProcAmpContrast:
        return procAmp.contrast;
    case kProcAmpHue:
        return procAmp.hue;
    case kProcAmpSaturation:
        return procAmp.saturation;
    case kProcAmpSharpness:
        return procAmp.sharpness;
    default:
        return std::nullopt;
    }
}

bool BoxModel::SetProcAmpByCode(std::uint32_t code, std::uint32_t value) {
    // Checked before the cast, which would otherwise turn 256 into 0 and report success.
    if (value > kProcAmpMax) {
        return false;
    }
    const auto byte = static_cast<std::uint8_t>(value);
    switch (code) {
    case kProcAmpBrightness:
        procAmp.brightness = byte;
        return true;
    case kProcAmpContrast:
        procAmp.contrast = byte;
        return true;
    case kProcAmpHue:
        procAmp.hue = byte;
        return true;
    case kProcAmpSaturation:
        procAmp.saturation = byte;
        return true;
    // Sharpness ends up here too: ProcAmpByCode reads code 6, but no case sets it.
    default:
        return false;
    }
}

std::optional<std::uint32_t> BoxModel::BoxProperty(std::uint32_t code) const {
    const auto it = m_boxProperties.find(code);
    // No code has a value until SetBoxProperty stores one, so an unset code is told apart from a
    // stored 0.
    if (it == m_boxProperties.end()) {
        return std::nullopt;
    }
    return it->second;
}

void BoxModel::SetBoxProperty(std::uint32_t code, std::uint32_t value) {
    m_boxProperties[code] = value;
}

} // namespace trelda_sim
