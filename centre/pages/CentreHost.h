#pragma once
// What a page may see of and ask from the main window that hosts it. The
// main window implements this; pages never include the main window's header,
// so the main window owns its pages and nothing runs back up.

#include <cstdint>

namespace centre {

class CentreHost {
public:
    // Values the pages copy when they lay out or load.
    virtual std::uint32_t BoxHandle() const = 0; // m_hBox
    virtual std::uint8_t Model() const = 0;      // m_nModel: 66, or 255 with no box
    virtual std::uint8_t Edition() const = 0;    // m_nEdition
    virtual std::uint8_t Variant() const = 0;    // m_nVariant
    virtual std::uint8_t DipFlag1() const = 0;   // m_nDipFlag1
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
