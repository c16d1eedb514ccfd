#pragma once
// Audio page (dialog 105, page 2): audio mute, source and level standard as option rows.

#include "CentreHost.h"

#include "Dialog.h"

#include <cstdint>

namespace centre {

class CAudioDlg : public ui::Dialog {
    Q_OBJECT
public:
    CAudioDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();
    void LoadFromBox(std::uint32_t port);
    void ApplyToBox();
    void RestoreDefaults();
    void RevertOnReturn();

private:
    CentreHost& m_host;
};

} // namespace centre
