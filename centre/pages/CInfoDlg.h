#pragma once
// Information page (dialog 103, page 0): the input format and colour and the
// firmware version, read-only; a view over the settings layer's InfoReadout. Every load hands the
// firmware version to the main window, where the other pages copy it from.

#include "CentreHost.h"
#include "InfoReadout.h"

#include "BoxTypes.h"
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
    box::BoxHandle m_hBox = box::kNoBox;
    std::uint32_t m_hPort = 0;
    InfoReadout m_readout;
};

} // namespace centre
