#pragma once
// The video setting page's settings on its two sub-pages: input source,
// HDMI output colour and output format (sub-page 0, with the control mode
// the box reports), super resolution, aspect ratio and 3G Level-B
// (sub-page 1). Stepping changes only the record; Apply writes the rows of
// one sub-page.

#include "BoxAccess.h"
#include "OutputFormat.h"

#include <cstdint>
#include <optional>

namespace centre {

struct VideoValues {
    // Before the first load the bytes hold what the rows' start texts show,
    // so "Apply" writes what is on screen.
    std::uint8_t inputIndex = 1; // "HDMI"
    std::uint8_t inputCode = 1;
    std::uint8_t colorIndex = 0;  // "RGB444"
    std::uint8_t formatIndex = 1; // 1920x1080 60.00p
    std::uint8_t formatClass = 0;
    GenlockReference reference; // free-running: no reference filter
    std::uint8_t superRes = 0;  // "Disable"
    std::uint8_t aspect = 1;    // "Full Screen"
    std::uint8_t levelB = 0;    // "Disable"
    // The aspect ratio row sits on sub-page 1 but sub-page 0's "Apply"
    // writes it too. Until the byte was read from the box or stepped by the
    // user it is not the box's value, and writing it would change a setting
    // the user never saw.
    bool aspectKnown = false;
    // Property 38 as last read: 1 DipSwitch, 0 USB; nullopt before.
    std::optional<std::uint8_t> controlMode;
};

// What a load of sub-page 0 found, for the texts the page shows.
struct VideoSettingsLoad {
    bool controlMode = false; // property 38 answered with 0 or 1
    bool inputFound = false;  // the input code has a record
    bool formatFound = false; // the format index has a record
    bool colorFound = false;  // the colour read has a record
};

// What a load of sub-page 1 found.
struct VideoPictureLoad {
    bool levelB = false; // the 3G Level-B read answered
};

class VideoSettings {
public:
    static constexpr std::uint8_t kLastInputIndex = 2;
    static constexpr std::uint8_t kLastColorIndex = 2;
    static constexpr std::uint8_t kLastColorIndexUhd = 3; // "YUV420", with format class 1
    static constexpr std::uint8_t kYuv420Index = 3;
    static constexpr std::uint8_t kYuv422Index = 2;
    static constexpr std::uint8_t kUhdFormatClass = 1;
    static constexpr std::uint8_t kLastSuperRes = 3;
    static constexpr std::uint8_t kLastAspect = 6;
    static constexpr std::uint8_t kLastLevelB = 1;

    const VideoValues& Values() const { return m_values; }

    // Sub-page 0: reference (25), genlock state (26), control mode (38),
    // input source (3), output format (4), output colour (13).
    VideoSettingsLoad LoadSettingsPage(BoxAccess& box, std::uint8_t model);
    // Sub-page 1: super resolution (53), 3G Level-B (29), aspect ratio (15).
    VideoPictureLoad LoadPicturePage(BoxAccess& box);
    // Sub-page 0: the aspect ratio (read first when not known), colour,
    // input and output format.
    void ApplySettingsPage(BoxAccess& box, std::uint8_t model);
    // Sub-page 1: super resolution, 3G Level-B, aspect ratio.
    void ApplyPicturePage(BoxAccess& box) const;

    void StepInputSource();
    void StepOutputColor();
    void StepSuperRes();
    void StepAspect();
    void StepLevelB();
    // One "<<" or ">>" on the output format; true when a held "YUV420" fell
    // back to "YUV422".
    bool StepOutputFormat(StepDirection direction, std::uint32_t firmware);

    // The genlock mode a load finds once the genlock page's Apply wrote it.
    void FollowGenlockMode(std::uint8_t mode) { m_values.reference.mode = mode; }

    // The aspect ratio is not known again until read or stepped (a new layout).
    void ForgetAspect() { m_values.aspectKnown = false; }

private:
    void WriteAspect(BoxAccess& box) const;

    VideoValues m_values;
};

} // namespace centre
