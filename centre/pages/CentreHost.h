#pragma once
// What a page may see of and ask from the main window that hosts it. The
// main window implements this; pages never include the main window's header,
// so the main window owns its pages and nothing runs back up.

#include "Identification.h"

#include <cstdint>

namespace centre {

// Connection poll ticks a command holds off (HoldPoll) after it talked to the
// box, so that the next identity check does not come between the command's
// calls and the box's answer: 5 after "Apply", 2 after "Default", "Refresh",
// a click on the logo or a move of a proc amp slider.
inline constexpr std::uint16_t kPollSkipAfterApply = 5;
inline constexpr std::uint16_t kPollSkipBrief = 2;

class CentreHost {
public:
    // The box's identification as the main window holds it (m_nModel,
    // m_nEdition, m_nVariant, m_nDipFlag1, m_nDipFlag2): model 66, or 255
    // with no box. Pages read it where they use it and keep no copy of it.
    virtual box::Identification Identity() const = 0;

    // Values the pages copy when they lay out or load. The handle stays a
    // copy: a page talks to the box with the handle it was laid out or loaded
    // with, not with the one the latest poll opened.
    virtual std::uint32_t BoxHandle() const = 0; // m_hBox
    virtual std::uint32_t Firmware() const = 0;  // m_nFirmware
    virtual std::uint8_t SubPage() const = 0;    // m_nSubPage

    // The information page stores the firmware version here on every load.
    virtual void SetFirmware(std::uint32_t firmware) = 0;

    // Entries of the video menu page.
    virtual void ShowVideoSettingPage() = 0; // page 7
    virtual void ShowGenlockPage() = 0;      // page 9

    // Skip the next `ticks` connection polls (m_nPollSkip := ticks).
    virtual void HoldPoll(std::uint16_t ticks) = 0;
    // Drop the connection at the next poll and identify the box again at the
    // poll after it (m_nPollSkip := 0, m_bForceReconnect := 1).
    virtual void ForceReconnect() = 0;

protected:
    ~CentreHost() = default;
};

} // namespace centre
