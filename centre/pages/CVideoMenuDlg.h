#pragma once
// Video menu page (dialog 104, page 1): large skinned buttons leading to the video setting and genlock pages.

#include "CentreHost.h"

#include "Dialog.h"

#include <cstdint>

namespace centre {

class CVideoMenuDlg : public ui::Dialog {
    Q_OBJECT
public:
    CVideoMenuDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel(std::uint32_t box, std::uint32_t port);

private:
    CentreHost& m_host;
};

} // namespace centre
