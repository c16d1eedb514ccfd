#include "PictureSettings.h"

#include "centre/box/BoxTypes.h"

namespace centre {

void PictureSettings::Load(BoxAccess& box) {
    box.ReadProcAmp(m_picture);
}

bool PictureSettings::Send(BoxAccess& box, PictureRow row, std::uint8_t value) {
    if (m_picture[row] == value) {
        return false;
    }
    box.WriteProcAmp(Code(row), value);
    m_picture[row] = value;
    return true;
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
