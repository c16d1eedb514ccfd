#pragma once
// Video menu page (dialog 104, page 1): large skinned buttons leading to the
// video setting and genlock pages. It reads and writes nothing on the box.

#include "CentreHost.h"

#include "BoxTypes.h"
#include "Dialog.h"

#include <cstdint>

namespace centre {

class CVideoMenuDlg : public ui::Dialog {
    Q_OBJECT
public:
    CVideoMenuDlg(CentreHost& host, QWidget* parent);

    // The handle argument is not used: the handle comes from the main window.
    void LayoutForModel(std::uint32_t box, std::uint32_t port);

private:
    CentreHost& m_host;
    box::BoxHandle m_hBox = box::kNoBox;
    std::uint32_t m_hPort = 0;
};

} // namespace centre
