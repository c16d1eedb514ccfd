/*
 * Decides whether a read or write is to fail: the property and register checks look in both
 * failure sets and change nothing, while TakeRead and TakeWrite use up one armed failure per call.
 */
#include "Failures.h"

namespace trelda_sim {

bool Failures::PropertyReadFails(PropertyKey key) const {
    return fromControls.properties.contains(key) || fromFile.properties.contains(key);
}

bool Failures::RegisterReadFails(std::uint16_t reg) const {
    return fromControls.registers.contains(reg) || fromFile.registers.contains(reg);
}

bool Failures::TakeRead() {
    if (nextReads == 0) {
        return false;
    }
    --nextReads;
    return true;
}

bool Failures::TakeWrite() {
    if (nextWrites == 0) {
        return false;
    }
    --nextWrites;
    return true;
}

} // namespace trelda_sim
