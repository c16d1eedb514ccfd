#include "PictureSettings.h"

#include "BoxProtocol.h"
#include "BoxTypes.h"

namespace centre {

bool PictureSettings::Load(BoxAccess& box) {
    return box.ReadProcAmp(m_picture);
}

bool PictureSettings::RestoreDefaults(BoxAccess& box) {
    box.Write(box::property::kCommand, 0, std::array{box::command::kPictureDefaults});
    return Load(box);
}

bool PictureSettings::Send(BoxAccess& box, PictureRow row, std::uint8_t value) {
    if (m_picture[row] == value) {
        return false;
    }
    Write(box, row, value);
    return true;
}

void PictureSettings::Write(BoxAccess& box, PictureRow row, std::uint8_t value) {
    box.WriteProcAmp(Code(row), value);
    m_picture[row] = value;
}

std::uint32_t PictureSettings::Code(PictureRow row) {
    switch (row) {
    case kBrightness:
        return box::kProcAmpBrightness;
    case kContrast:
        return box::kProcAmpContrast;
    case kHue:
        return box::kProcAmpHue;
    case kSaturation:
        return box::kProcAmpSaturation;
    }
    return box::kProcAmpBrightness;
}

} // namespace centre
