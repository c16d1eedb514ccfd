#include "InfoReadout.h"

#include "BoxProtocol.h"

#include <array>

namespace centre {

namespace {

constexpr std::uint8_t kSourceHdmi = 1;
constexpr std::uint8_t kSourceSdi = 4;

using Record = std::array<std::uint8_t, box::property::kRecordLength>;

std::uint16_t Word(const Record& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

} // namespace

const InfoValues& InfoReadout::Load(BoxAccess& box) {
    m_values.cpldVersion = 0;

    m_values.signal = {};
    Record record{};
    if (box.Read(box::property::kInputSignal, 0, record)) {
        InputSignal& signal = m_values.signal;
        signal.width = Word(record, 0);
        signal.height = Word(record, 2);
        signal.rate = record[4];
        signal.hundredths = record[5];
        signal.scan = record[6];
        signal.sdiType = record[7];
        signal.sdiStructure = record[8];
    }

    Record versions{};
    if (box.Read(box::property::kFirmware, 0, versions)) {
        m_values.firmware = Word(versions, 0);
        m_values.cpldVersion = Word(versions, 4);
    }

    // Without an answer about the source, the SDI type byte stands in for it.
    std::array<std::uint8_t, box::property::kSettingLength> source{m_values.signal.sdiType};
    box.Read(box::property::kInputSource, 0, source);
    m_values.inputColor.reset();
    if (source[0] == kSourceHdmi) {
        Record color{};
        if (box.Read(box::property::kHdmiInputColor, 0, color)) {
            m_values.inputColor = HdmiColorText(color[0]);
        }
    } else if (source[0] == kSourceSdi) {
        m_values.inputColor = SdiColorText(m_values.signal.sdiType, m_values.signal.sdiStructure);
    } else {
        m_values.inputColor = RgbColorText();
    }
    if (m_values.inputColor) {
        m_values.inputColorShown = *m_values.inputColor;
    }
    return m_values;
}

} // namespace centre
