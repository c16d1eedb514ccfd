#pragma once
// What the information page shows: the input format and colour and the
// firmware and logic versions, read-only.

#include "BoxAccess.h"
#include "InfoTexts.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace centre {

struct InfoValues {
    InputSignal signal;            // property 2; zeros (no signal) when it did not answer
    std::uint32_t firmware = 0;    // property 0, bytes 0-1; kept when the read fails
    std::uint32_t cpldVersion = 0; // property 0, bytes 4-5; 0 when the read fails
    // The input colour text of this load; nullopt when the box gave none.
    std::optional<QString> inputColor;
    // The text the information page shows for the input colour: the last
    // one the box gave, and the page's start text before any.
    QString inputColorShown = QStringLiteral("RGB444");

    QString FormatText() const { return FormatSignalText(signal); }
    QString FirmwareVersionText() const { return FirmwareText(firmware, cpldVersion); }
};

class InfoReadout {
public:
    const InfoValues& Values() const { return m_values; }

    // Reads the input signal (2), the versions (0) and the input source (3),
    // and for an HDMI input its colour (12).
    const InfoValues& Load(BoxAccess& box);

private:
    InfoValues m_values;
};

} // namespace centre
