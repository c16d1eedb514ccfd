#pragma once
// Audio page (dialog 105, page 2): audio mute, source and level standard as
// option rows, a view over the settings layer's AudioSettings. The ">>"
// buttons only step the page's values; "Apply" writes all three.

#include "AudioSettings.h"
#include "CentreHost.h"
#include "OptionRow.h"

#include "BoxTypes.h"
#include "Dialog.h"

#include <array>
#include <cstdint>

namespace centre {

class CAudioDlg : public ui::Dialog {
    Q_OBJECT
public:
    CAudioDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();
    // port: the main window's serial-port handle, kept and not used.
    void LoadFromBox(std::uint32_t port);
    void ApplyToBox();
    // The main window offers no "Default" here; should it be called, the page
    // shows the box's values again and sends nothing.
    void RestoreDefaults();
    // Nothing to take back: values stepped but not applied never left the page.
    void RevertOnReturn();

private:
    void StepMute();
    void StepSource();
    void StepLevelStandard();
    void ShowMute();
    void ShowSource();
    void ShowLevelStandard();

    CentreHost& m_host;
    std::uint32_t m_hBox = box::kNoBox;
    std::uint32_t m_hPort = 0xFFFFFFFFu;
    AudioSettings m_settings;

    OptionRow m_muteRow;
    OptionRow m_sourceRow;
    OptionRow m_levelRow;
};

} // namespace centre
