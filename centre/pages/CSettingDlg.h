#pragma once
// Setting page (dialog 107, page 4): OSD hiding, no-signal behaviour and the hardware reset.

#include "CentreHost.h"

#include "Dialog.h"

#include <cstdint>

namespace centre {

class CSettingDlg : public ui::Dialog {
    Q_OBJECT
public:
    CSettingDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();
    void LoadFromBox(std::uint32_t port);
    void ApplyToBox();
    void RestoreDefaults();

private:
    CentreHost& m_host;
};

} // namespace centre
