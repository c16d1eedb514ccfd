#pragma once
// The texts of the information page, built from what the box reports.

#include <QString>

#include <cstdint>
#include <optional>

namespace centre {

// The input signal as property 2 reports it.
struct InputSignal {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t rate = 0;       // frame rate, integer part
    std::uint8_t hundredths = 0; // frame rate, hundredths
    std::uint8_t scan = 0;       // 1 progressive, 2 segmented frame, other interlaced
    std::uint8_t sdiType = 0;
    std::uint8_t sdiStructure = 0;
};

// "1920x1080  59.94s"; "-  NO SIGNAL  -" when width or height is 0.
QString FormatSignalText(const InputSignal& signal);

// The four hexadecimal digits joined by dots ("0.1.2.6" for 0x0126).
QString VersionText(std::uint32_t version);

// "0.1.2.6", or "0.1.2.6 (CPLD:0.1.0.1)" when the logic version is above 0x100.
QString FirmwareText(std::uint32_t firmware, std::uint32_t cpldVersion);

// The colour of an HDMI input by the box's colour code; nullopt for a code
// without a text.
std::optional<QString> HdmiColorText(std::uint8_t code);

// The colour of an SDI input by signal type and sample structure; nullopt
// for a structure without a text.
std::optional<QString> SdiColorText(std::uint8_t type, std::uint8_t structure);

// What a computer (RGB) input always shows.
QString RgbColorText();

} // namespace centre
