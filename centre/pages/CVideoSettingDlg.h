#pragma once
// Video setting page (dialog 108, page 7): the main video settings as option rows on two sub-pages.

#include "CentreHost.h"

#include "Dialog.h"

#include <cstdint>

namespace centre {

class CVideoSettingDlg : public ui::Dialog {
    Q_OBJECT
public:
    CVideoSettingDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();
    void ShowSubPage(std::uint8_t subPage);
    void LoadFromBox(std::uint32_t port);
    void ApplyToBox();
    void KillPageTimer();

private:
    CentreHost& m_host;
};

} // namespace centre
