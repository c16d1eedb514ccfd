#pragma once
// Information page (dialog 103, page 0): the input format and colour and the firmware version, read-only.

#include "CentreHost.h"

#include "Dialog.h"

#include <cstdint>

namespace centre {

class CInfoDlg : public ui::Dialog {
    Q_OBJECT
public:
    CInfoDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();
    void LoadFromBox(std::uint32_t port);

private:
    CentreHost& m_host;
};

} // namespace centre
