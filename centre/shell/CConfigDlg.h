#pragma once
// Configuration page (dialog 297, page 13): the box's register set exported
// to an INI file and imported back.

#include "CentreHost.h"

#include "Dialog.h"

namespace centre {

class CConfigDlg : public ui::Dialog {
    Q_OBJECT
public:
    CConfigDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();

private:
    CentreHost& m_host;
};

} // namespace centre
