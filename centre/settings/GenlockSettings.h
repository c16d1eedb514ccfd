#pragma once
// The genlock page's settings: genlock mode, reference termination and the
// vertical and horizontal sync delays against the reference input. The
// delays are previewed on the box while they move (commit flag 0) and
// committed by Apply (flag 1); a mode changed since the last Apply goes
// first, and its delays at the next Apply.

#include "BoxAccess.h"
#include "ReferenceSignalText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace centre {

enum GenlockAxis : std::size_t { kVerticalDelay = 0, kHorizontalDelay = 1 };
using GenlockDelays = std::array<std::uint16_t, 2>;

struct GenlockValues {
    std::uint8_t mode = 0;        // property 26 byte 0: 0 Free-Run, 1 Ref-In, 2 Self-In
    std::uint8_t appliedMode = 0; // the mode at the last Apply
    std::uint8_t termination = 0; // property 46: 0 75 ohms, 1 open
    std::uint8_t refFormat = 0;   // property 26 byte 1
    std::uint8_t outputFormat = 0;
    bool compatible = false; // the output format may lock to the reference
    ReferenceRecord reference{};
    // Lines (vertical) and pixel clocks (horizontal).
    GenlockDelays delays{};
    GenlockDelays limits{};
};

// What a load found beyond the values.
struct GenlockLoad {
    // Property 38 when it answered 0 or 1: 1 locks the mode row.
    std::optional<std::uint8_t> modeLock;
};

enum class GenlockApplied {
    ModeFirst,       // the mode changed: termination and mode written, no delays
    DelaysCommitted, // termination, mode, then the delays with commit 1
    NoDelays,        // termination and mode; no delays were given
};

class GenlockSettings {
public:
    static constexpr std::uint8_t kFreeRun = 0;
    static constexpr std::uint8_t kRefIn = 1;
    static constexpr std::uint8_t kModeLastStep = 1; // ">>" toggles Free-Run and Ref-In
    static constexpr std::uint8_t kTerminationLast = 1;
    static constexpr std::uint8_t kModeLocked = 1;

    const GenlockValues& Values() const { return m_values; }

    // Reads reference (25), termination (46), mode lock (38), output format
    // (4), genlock state (26, 4 bytes) and delays (27); the limits follow
    // the reference format, and are 0 when free-running or, horizontally,
    // when the output format cannot lock to the reference.
    GenlockLoad Load(BoxAccess& box);
    // Writes termination and mode; the delays (limited to the limits) with
    // commit 1 unless the mode changed since the last Apply.
    GenlockApplied Apply(BoxAccess& box, std::optional<GenlockDelays> delays);
    // The box's genlock defaults (command 2), then a load.
    GenlockLoad RestoreDefaults(BoxAccess& box);
    // Sends both delays (property 27, high byte first) with the commit flag.
    void WriteDelays(BoxAccess& box, std::uint8_t commit) const;

    void StepMode();
    void StepTermination();
    // One slider position: true (and the delay stored) when it differs from
    // the delay held.
    bool MoveDelay(GenlockAxis axis, std::uint16_t delay);
    // Delays typed by the user, each held at most at its limit.
    void TakeDelays(GenlockDelays typed);
    void LowerDelay(GenlockAxis axis);
    void RaiseDelay(GenlockAxis axis);
    // The compatibility and limits a load finds with this output format
    // code (as the page shows them when entered after the format changed).
    void FollowOutputFormat(std::uint8_t outputCode);
    // The delay limits with the reference and output format as loaded and
    // the given mode.
    GenlockDelays LimitsWithMode(std::uint8_t mode) const;
    void SetMode(std::uint8_t mode) { m_values.mode = mode; }

private:
    GenlockValues m_values;
};

} // namespace centre
