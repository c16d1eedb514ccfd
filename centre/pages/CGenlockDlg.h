#pragma once
// Genlock page (dialog 112, page 9): genlock mode, reference termination and the sync delays.

#include "CentreHost.h"

#include "Dialog.h"

#include <cstdint>

namespace centre {

class CGenlockDlg : public ui::Dialog {
    Q_OBJECT
public:
    CGenlockDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();
    void LoadFromBox();
    void ApplyToBox();
    void RestoreDefaults();

private:
    CentreHost& m_host;
};

} // namespace centre
