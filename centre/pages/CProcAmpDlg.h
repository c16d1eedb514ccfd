#pragma once
// Proc amp page (dialog 106, page 3): brightness, contrast, hue and saturation sliders that write while they move.

#include "CentreHost.h"

#include "Dialog.h"

#include <cstdint>

namespace centre {

class CProcAmpDlg : public ui::Dialog {
    Q_OBJECT
public:
    CProcAmpDlg(CentreHost& host, QWidget* parent);

    // procAmp: the main window's ten-byte picture-control record.
    void LayoutForModel(std::uint32_t box, std::uint32_t port, std::uint8_t* procAmp);
    void ApplyToBox();
    void RestoreDefaults();
    void RevertOnReturn();

private:
    CentreHost& m_host;
};

} // namespace centre
