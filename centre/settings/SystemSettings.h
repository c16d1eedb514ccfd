#pragma once
// The setting page's settings: OSD hiding and the no-signal output, and the
// box's hardware reset. Stepping changes only the record; Apply writes both.

#include "BoxAccess.h"

#include <cstdint>

namespace centre {

struct SystemValues {
    std::uint8_t osdHide = 0;  // property 21: 1 Enable, 0 Disable
    std::uint8_t noSignal = 0; // property 51: 1 Blue Screen, 0 Black Screen, 2 Disable Output
    std::uint8_t lock = 0;     // the function button lock, shown only without a box

    bool operator==(const SystemValues&) const = default;
};

// Which reads of a load answered.
struct SystemLoad {
    bool noSignal = false;
    bool osdHide = false;
};

class SystemSettings {
public:
    static constexpr std::uint8_t kOsdHideLast = 1;
    static constexpr std::uint8_t kNoSignalLast = 2;
    static constexpr std::uint8_t kLockLast = 1;

    const SystemValues& Values() const { return m_values; }

    // Reads the no-signal output, then OSD hiding (two-byte answers, byte 0
    // used); a failed read keeps the value it was. The lock goes back to 0.
    SystemLoad Load(BoxAccess& box);
    // Writes OSD hiding, then the no-signal output; nothing before the
    // first load, when the rows hold no value of the box yet.
    void Apply(BoxAccess& box) const;
    // The box's command 1: it restarts, and drops off the bus for a moment.
    static void HardwareReset(BoxAccess& box);

    void StepOsdHide();
    void StepNoSignal();
    void StepLock();

private:
    SystemValues m_values;
    bool m_bLoaded = false;
};

} // namespace centre
