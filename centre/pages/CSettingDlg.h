#pragma once
// Setting page (dialog 107, page 4): OSD hiding, no-signal behaviour and the
// hardware reset, a view over the settings layer's SystemSettings. The ">>" buttons only step the
// page's values; "Apply" writes them. "Hardware Reset" acts at once.

#include "CentreHost.h"
#include "OptionRow.h"
#include "SystemSettings.h"

#include "BoxTypes.h"
#include "Dialog.h"

#include <array>
#include <cstdint>

namespace centre {

class CSettingDlg : public ui::Dialog {
    Q_OBJECT
public:
    CSettingDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();
    // port: the main window's serial-port handle, kept for RestoreDefaults.
    void LoadFromBox(std::uint32_t port);
    void ApplyToBox();
    // Nothing is sent; the page shows the box's values again.
    void RestoreDefaults();

private:
    bool IsTolvik() const;
    void StepOsdHide();
    void StepNoSignal();
    void StepFunctionLock();
    void HardwareReset();
    void ShowLockText();

    CentreHost& m_host;
    std::uint32_t m_hBox = box::kNoBox;
    std::uint32_t m_hPort = 0xFFFFFFFFu;
    SystemSettings m_settings;

    OptionRow m_lockRow;
    OptionRow m_osdRow;
    OptionRow m_patternRow;
    OptionRow m_noSignalRow;
    OptionRow m_dipRow;
    OptionRow m_hotPlugRow;
};

} // namespace centre
